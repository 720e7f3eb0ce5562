#include "Brisane/model/MaskRangeSourceGeometry.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::MaskRangeSourcePoint>::operator()(const brisane::MaskRangeSourcePoint& point) const noexcept
{
    return brisane::hashValues(point.x, point.y);
}

std::size_t std::hash<brisane::MaskRangeSourceRectangle>::operator()(
    const brisane::MaskRangeSourceRectangle& rectangle) const noexcept
{
    return brisane::hashValues(rectangle.x, rectangle.y, rectangle.width, rectangle.height);
}
