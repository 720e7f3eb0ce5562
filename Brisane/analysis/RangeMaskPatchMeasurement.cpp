/*
 * Hashes a patch measurement over the same eleven fields that its defaulted equality compares, so
 * a field added to the struct belongs here too.
 */
#include "Brisane/analysis/RangeMaskPatchMeasurement.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::RangeMaskPatchMeasurement>::operator()(
    const brisane::RangeMaskPatchMeasurement& m) const noexcept
{
    return brisane::hashValues(m.sourceX, m.sourceY, m.radiusPixels, m.expectedPixelCount, m.inBoundsPixelCount,
                               m.validPixelCount, m.clippedPixelCount, m.clippedFraction, m.linearLuminance, m.sample,
                               m.suggestedColorTolerance);
}
