#include "app/viewkit/SheetListArea.h"

#include <algorithm>

namespace quessel {

SheetListArea::SheetListArea(QWidget* parent)
    : QScrollArea(parent)
{
}

void SheetListArea::setPreferredHeight(int preferred, int least)
{
    preferred_ = std::max(0, preferred);
    least_ = std::clamp(least, 0, preferred_);
    setShortfall(shortfall_);
}

void SheetListArea::setShortfall(int pixels)
{
    shortfall_ = std::clamp(pixels, 0, mostShortfall());
    setFixedHeight(preferred_ - shortfall_);
}

}  // namespace quessel
