#include "Brisane/model/MaskColorRangeContribution.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::MaskColorRangeContribution>::operator()(
    const brisane::MaskColorRangeContribution& contribution) const noexcept
{
    return brisane::Hasher()
        .add(contribution.id)
        .add(contribution.sourceGeometry)
        .add(contribution.representatives)
        .add(contribution.baseRadius)
        .value();
}
