#include "Brisane/model/MaskRangeSourceGeometry.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::MaskRangeSourcePoint>::operator()(const brisane::MaskRangeSourcePoint& point) const noexcept
{
    return brisane::Hasher().add(point.x).add(point.y).value();
}

std::size_t std::hash<brisane::MaskRangeSourceRectangle>::operator()(
    const brisane::MaskRangeSourceRectangle& rectangle) const noexcept
{
    return brisane::Hasher().add(rectangle.x).add(rectangle.y).add(rectangle.width).add(rectangle.height).value();
}
