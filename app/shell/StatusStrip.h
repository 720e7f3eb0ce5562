#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QPointer>
#include <QRect>
#include <QWidget>

#include "app/viewkit/StatusStripItems.h"

namespace quessel {

class AppSettings;
class WorkspaceModel;

enum class WorkspaceProperty : std::uint8_t;

// The stack of progress cards and notices floating over the preview: each card is one line of
// text, with a percentage and a bar when it has a progress, and its help as a tooltip. It takes
// no mouse input (clicks reach what lies under it); the tooltips are looked up where its parent
// is hovered. It follows the model and the settings as they change, and shows nothing when
// there is nothing to report. The canvas places it (place()); until then it keeps itself at
// the lower left of its parent, inset 16 points.
class StatusStrip : public QWidget {
    Q_OBJECT

public:
    StatusStrip(WorkspaceModel& model, AppSettings& settings, QWidget* parent);
    ~StatusStrip() override;

    const std::vector<StatusStripItem>& items() const { return items_; }
    // The cards' rectangles in this widget, in the items' order.
    std::vector<QRect> cardRects() const;
    // The help of the card at a point of this widget, if that card has one.
    std::optional<QString> helpAt(QPoint point) const;

    // Puts the stack at the lower left of `area` (the canvas's bounds in the parent's
    // coordinates), inset 16 points on every side.
    void place(const QRect& area);
    // The cards' width: 360·s points, or the room of a narrower area (its width less the 16-point
    // insets), down to the least card that still shows an ellipsis and a whole percentage.
    int cardWidth() const;
    // The message lines as the cards show them, in the items' order.
    std::vector<QString> shownMessages() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void layOutIn(const QRect& area);
    // The area the stack is laid out in: the canvas's placement, else the parent's bounds.
    QRect layoutArea() const;
    int leastCardWidth() const;
    void modelPropertyChanged(WorkspaceProperty property);
    QFont cardFont() const;
    int cardHeight(const StatusStripItem& item) const;
    int stackHeight() const;

    WorkspaceModel& model_;
    AppSettings& settings_;
    std::vector<StatusStripItem> items_;
    std::optional<QRect> placedArea_;  // given by the canvas; else the parent's bounds
};

}  // namespace quessel
