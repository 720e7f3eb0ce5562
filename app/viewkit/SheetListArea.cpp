/*
 * Gives a scrolling list a fixed height equal to its preferred height less a shortfall counted in
 * rows, and adds a variant clipped to rounded corners. Both setters end by fixing the height
 * again, so the widget follows the stored numbers at once.
 */
#include "app/viewkit/SheetListArea.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QRegion>

namespace quessel {

SheetListArea::SheetListArea(QWidget* parent)
    : QScrollArea(parent)
{
}

void SheetListArea::setPreferredHeight(int preferred, int least, int rowHeight)
{
    // The order matters: std::clamp needs a lower bound no greater than the upper one, so
    // preferred_ is made non-negative first. rowHeight_ stays at least 1 because setShortfall
    // divides by it.
    preferred_ = std::max(0, preferred);
    least_ = std::clamp(least, 0, preferred_);
    rowHeight_ = std::max(1, rowHeight);
    setShortfall(shortfall_);
}

void SheetListArea::setShortfall(int pixels)
{
    // Rounds up to whole rows: 45 pixels with rows of 20 give (45 + 19) / 20 = 3 rows, so 60,
    // unless mostShortfall() caps it lower.
    const int rows = (std::max(0, pixels) + rowHeight_ - 1) / rowHeight_;
    shortfall_ = std::min(rows * rowHeight_, mostShortfall());
    setFixedHeight(preferred_ - shortfall_);
}

namespace {

constexpr double listCornerRadius = 4;

// Over the whole list, drawing only outside its rounded shape, smoothly, in the colour behind it.
class ListCornerEdges : public QWidget {
public:
    explicit ListCornerEdges(QWidget* list)
        : QWidget(list)
    {
        // The overlay covers the whole list, so clicks must pass through to the rows.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QWidget* list = parentWidget();
        const QWidget* behind = list->parentWidget() ? list->parentWidget() : list;
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), listCornerRadius, listCornerRadius);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(outside.subtracted(shape), behind->palette().color(QPalette::Window));
    }
};

}  // namespace

RoundedListArea::RoundedListArea(QWidget* parent)
    : SheetListArea(parent)
    , cornerEdges_(new ListCornerEdges(this))
{
}

void RoundedListArea::resizeEvent(QResizeEvent* event)
{
    SheetListArea::resizeEvent(event);
    // The mask cuts the corners whole pixels at a time; the edges smooth the pixels it keeps.
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), listCornerRadius, listCornerRadius);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    cornerEdges_->setGeometry(rect());
    cornerEdges_->raise();
}

}  // namespace quessel
