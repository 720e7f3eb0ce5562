#include "Brisane/model/SemanticInstanceAnchor.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::SemanticInstanceAnchor>::operator()(
    const brisane::SemanticInstanceAnchor& anchor) const noexcept
{
    return brisane::hashValues(anchor.bounds, anchor.centroid, anchor.areaFraction, anchor.faceBounds);
}
