#include "Brisane/model/MaskLuminanceRangeContribution.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::MaskLuminanceRangeContribution>::operator()(
    const brisane::MaskLuminanceRangeContribution& contribution) const noexcept
{
    return brisane::Hasher()
        .add(contribution.id)
        .add(contribution.sourceGeometry)
        .add(contribution.baseLower)
        .add(contribution.baseUpper)
        .value();
}
