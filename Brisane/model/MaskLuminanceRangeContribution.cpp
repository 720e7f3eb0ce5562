#include "Brisane/model/MaskLuminanceRangeContribution.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::MaskLuminanceRangeContribution>::operator()(
    const brisane::MaskLuminanceRangeContribution& contribution) const noexcept
{
    return brisane::hashValues(contribution.id, contribution.sourceGeometry, contribution.baseLower, contribution.baseUpper);
}
