#include "Brisane/model/MaskColorRangeContribution.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::MaskColorRangeContribution>::operator()(
    const brisane::MaskColorRangeContribution& contribution) const noexcept
{
    return brisane::hashValues(contribution.id, contribution.sourceGeometry, contribution.representatives, contribution.baseRadius);
}
