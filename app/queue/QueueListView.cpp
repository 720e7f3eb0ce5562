/*
 * Sets up the queue's list view and separates the right button from selection. A right press is
 * swallowed before the base class can act on it, and the context menu event then reports the row
 * under the pointer through a signal, leaving the menu itself to the receiver.
 */
#include "app/queue/QueueListView.h"

#include <QContextMenuEvent>
#include <QMouseEvent>

namespace quessel {

QueueListView::QueueListView(QWidget* parent)
    : QListView(parent)
{
    setObjectName("queueList");
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setAcceptDrops(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    // The view measures one row and reuses the size, so the delegate must give equal heights.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
}

void QueueListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        event->accept();  // the menu follows; the selection stays as it is
        return;
    }
    QListView::mousePressEvent(event);
}

void QueueListView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // Empty space below the rows has no menu.
    if (!index.isValid())
        return;
    event->accept();
    Q_EMIT rowMenuRequested(index.row(), event->globalPos());
}

}  // namespace quessel
