#include "Brisane/model/MaskBrushStroke.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::MaskBrushStroke>::operator()(const brisane::MaskBrushStroke& stroke) const noexcept
{
    return brisane::hashValues(stroke.id, stroke.points, stroke.radius, stroke.feather, stroke.intensity, stroke.erase);
}
