/*
 * Holds content at a fixed document size and scrolls to its middle on opening and after each real
 * size change. Centring is queued on the event loop, because the scroll bars' ranges are right
 * only after layout has run.
 */
#include "app/canvas/PermanentScrollView.h"

#include <QScrollBar>
#include <QTimer>

namespace quessel {

PermanentScrollView::PermanentScrollView(QWidget* content, QSize documentSize, QWidget* parent)
    : QScrollArea(parent)
    , documentSize_(documentSize)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAlignment(Qt::AlignCenter);
    setWidgetResizable(false);
    // No background of its own: the canvas's backdrop shows around a small document.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    content->setFixedSize(documentSize_);
    setWidget(content);
    // Once the area has its final size.
    QTimer::singleShot(0, this, &PermanentScrollView::centreDocument);
}

void PermanentScrollView::setDocumentSize(QSize size)
{
    // Callers may repeat the current size freely: returning here is what keeps the user's scroll
    // position.
    if (size == documentSize_)
        return;
    documentSize_ = size;
    widget()->setFixedSize(size);
    QTimer::singleShot(0, this, &PermanentScrollView::centreDocument);
}

void PermanentScrollView::centreDocument()
{
    // The middle of the range: 0 to 600 gives 300.
    horizontalScrollBar()->setValue((horizontalScrollBar()->maximum() + horizontalScrollBar()->minimum()) / 2);
    verticalScrollBar()->setValue((verticalScrollBar()->maximum() + verticalScrollBar()->minimum()) / 2);
}

}  // namespace quessel
