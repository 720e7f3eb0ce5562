#include "Brisane/model/MaskBrushStroke.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::MaskBrushStroke>::operator()(const brisane::MaskBrushStroke& stroke) const noexcept
{
    return brisane::Hasher()
        .add(stroke.id)
        .add(stroke.points)
        .add(stroke.radius)
        .add(stroke.feather)
        .add(stroke.intensity)
        .add(stroke.erase)
        .value();
}
