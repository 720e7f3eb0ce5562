#pragma once

#include <memory>
#include <optional>

#include <QPointF>
#include <QWidget>

#include "app/canvas/CursorPush.h"
#include "app/canvas/ScaledImageCache.h"

namespace quessel {

class WorkspaceModel;

// The fitted view of the canvas: the backdrop, the active frame's negative, positive or Split
// comparison fitted inside 24-point margins, the placeholder texts, the failure notice and the
// analysis-area outline. In Split a drag anywhere moves the divider.
class FittedCanvas : public QWidget {
    Q_OBJECT

public:
    FittedCanvas(WorkspaceModel& model, QWidget* parent = nullptr);
    ~FittedCanvas() override;

    void setTextScale(double scale);
    // Where the image is drawn (the rectangle every on-image tool shares); empty without an image.
    QRectF imageRect() const;
    // The placeholder text shown now, or an empty string.
    QString placeholderShown() const;
    // Whether the Split comparison (both images, divider and badges) is shown.
    bool showsSplitComparison() const;
    // The divider's hover area in Split.
    QRectF splitHandleRect() const;
    bool splitCursorPushed() const { return splitCursor_.isPushed(); }
    // Follows a change of the model: repaints when what the view shows changed, and ends the
    // divider's hover and drag when the comparison is gone.
    void modelChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Shown;

    void paintImage(QPainter& painter, const brisane::Image& image, const QRectF& rect);
    void paintSplit(QPainter& painter, const brisane::Image& negative, const brisane::Image& positive);
    void paintBadge(QPainter& painter, const QString& text, bool trailing);
    void paintCentredText(QPainter& painter, const QString& text, const QColor& color);
    void paintAnalysisOutline(QPainter& painter);
    void followSplitHover(QPointF position);
    QFont systemFont(double points, bool semibold = false) const;
    QRectF placeholderRect() const;

    WorkspaceModel& model_;
    double textScale_ = 1.15;
    ScaledImageCache images_;
    std::optional<QPointF> splitPress_;
    bool splitDragging_ = false;
    CursorPush splitCursor_;
    // What the last repaint asked for showed; none before the first.
    std::unique_ptr<Shown> shown_;
};

}  // namespace quessel
