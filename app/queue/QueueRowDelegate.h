#pragma once

// Paints each queue row from queueRowSpec (no widget per row): the thumbnail box with its
// picture or placeholder and the active outline, the name, the status line with its badge, the
// exported mark and the status dot; its tooltips name the part under the pointer.

#include <QRect>
#include <QStyledItemDelegate>

#include "app/queue/QueueRowSpec.h"
#include "app/queue/QueueThumbnailPixmaps.h"

namespace quessel {

class AppSettings;

// Where a row's parts lie inside the row's rectangle.
struct QueueRowParts {
    QRect box;
    QRect name;
    QRect status;
    QRect badge;  // empty without a badge
    QRect mark;   // empty unless exported
    QRect dot;
};

class QueueRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    QueueRowDelegate(WorkspaceModel& model, AppSettings& settings, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    QueueRowSpec specOf(int row, bool isSelected) const;
    QueueRowParts partsOf(const QueueRowSpec& spec, const QRect& rect) const;
    // The row's tooltip at a point of its rectangle.
    QString tooltipAt(const QueueRowSpec& spec, const QRect& rect, QPoint point) const;
    const QueueThumbnailPixmaps& pixmaps() const { return pixmaps_; }

private:
    const brisane::Image* thumbnailOf(const brisane::Uuid& id) const;

    WorkspaceModel& model_;
    AppSettings& settings_;
    mutable QueueThumbnailPixmaps pixmaps_;
};

}  // namespace quessel
