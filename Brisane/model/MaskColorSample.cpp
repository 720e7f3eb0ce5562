#include "Brisane/model/MaskColorSample.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::MaskColorSample>::operator()(const brisane::MaskColorSample& sample) const noexcept
{
    return brisane::hashValues(sample.id, sample.lightness, sample.a, sample.b);
}
