#include "app/viewkit/DialogContentArea.h"

#include <algorithm>

#include <QEvent>
#include <QStyle>
#include <QVBoxLayout>

#include "app/viewkit/ScrollBarRoom.h"

namespace quessel {

namespace {

// However short the room, the content keeps this many lines of the dialog's text in view, in
// both directions.
constexpr int leastLines = 3;

}  // namespace

DialogContentArea::DialogContentArea(QWidget* parent)
    : QScrollArea(parent)
{
    setObjectName("dialog-content-area");
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps its own size; the area only shows part of it when it is short.
    setWidgetResizable(false);

    auto* content = new QWidget;
    content->setObjectName("dialog-content");
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSizeConstraint(QLayout::SetFixedSize);
    setWidget(content);  // watches its resizes
}

QSize DialogContentArea::wholeSize() const
{
    return widget()->sizeHint();
}

QSize DialogContentArea::shortfall() const
{
    return shortfall_.boundedTo(mostShortfall());
}

QSize DialogContentArea::mostShortfall() const
{
    const int least = leastLines * fontMetrics().lineSpacing();
    return (wholeSize() - QSize(least, least)).expandedTo(QSize(0, 0));
}

void DialogContentArea::setShortfall(QSize pixels)
{
    const QSize next = pixels.expandedTo(QSize(0, 0));
    if (next == shortfall_)
        return;
    shortfall_ = next;
    showScrollBars();
    updateGeometry();
}

int DialogContentArea::scrollBarRoom() const
{
    return quessel::scrollBarRoom(*this) + barGap();
}

int DialogContentArea::barGap() const
{
    return std::max(0, style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, this));
}

QSize DialogContentArea::sizeHint() const
{
    const QSize given = shortfall();
    const int room = scrollBarRoom();
    return wholeSize() - given + QSize(given.height() > 0 ? room : 0, given.width() > 0 ? room : 0);
}

QSize DialogContentArea::minimumSizeHint() const
{
    return sizeHint();
}

void DialogContentArea::showScrollBars()
{
    const QSize given = shortfall();
    setHorizontalScrollBarPolicy(given.width() > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(given.height() > 0 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // A gap between the content and each bar, as wide as the layouts leave between controls.
    const int gap = barGap();
    setViewportMargins(0, 0, given.height() > 0 ? gap : 0, given.width() > 0 ? gap : 0);
}

bool DialogContentArea::eventFilter(QObject* watched, QEvent* event)
{
    // The content laid itself out at a new size: the dialog asks for this area's size again, and
    // the scroll bars follow what it can give at that size.
    if (watched == widget() && event->type() == QEvent::Resize) {
        showScrollBars();
        updateGeometry();
    }
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace quessel
