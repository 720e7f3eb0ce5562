#include "Brisane/model/MaskColorSample.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::MaskColorSample>::operator()(const brisane::MaskColorSample& sample) const noexcept
{
    return brisane::Hasher().add(sample.id).add(sample.lightness).add(sample.a).add(sample.b).value();
}
