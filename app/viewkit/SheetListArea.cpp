#include "app/viewkit/SheetListArea.h"

#include <algorithm>

#include <QPainterPath>
#include <QRegion>

namespace quessel {

SheetListArea::SheetListArea(QWidget* parent)
    : QScrollArea(parent)
{
}

void SheetListArea::setPreferredHeight(int preferred, int least, int rowHeight)
{
    preferred_ = std::max(0, preferred);
    least_ = std::clamp(least, 0, preferred_);
    rowHeight_ = std::max(1, rowHeight);
    setShortfall(shortfall_);
}

void SheetListArea::setShortfall(int pixels)
{
    const int rows = (std::max(0, pixels) + rowHeight_ - 1) / rowHeight_;
    shortfall_ = std::min(rows * rowHeight_, mostShortfall());
    setFixedHeight(preferred_ - shortfall_);
}

void RoundedListArea::resizeEvent(QResizeEvent* event)
{
    SheetListArea::resizeEvent(event);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace quessel
