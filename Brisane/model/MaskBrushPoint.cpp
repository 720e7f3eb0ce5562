#include "Brisane/model/MaskBrushPoint.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::MaskBrushPoint>::operator()(const brisane::MaskBrushPoint& point) const noexcept
{
    return brisane::hashValues(point.x, point.y);
}
