/*
 * Hashes a region measurement over the same fields that its defaulted equality compares, with the
 * rectangle broken into its four numbers; a field added to the struct belongs here too.
 */
#include "Brisane/analysis/RangeMaskRegionMeasurement.h"

#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::RangeMaskRegionMeasurement>::operator()(
    const brisane::RangeMaskRegionMeasurement& m) const noexcept
{
    const brisane::Rect& r = m.sourceRect;
    return brisane::hashValues(r.x, r.y, r.width, r.height, m.sampledPixelCount, m.validPixelCount,
                               m.clippedPixelCount, m.clippedFraction, m.luminanceLower, m.luminanceUpper,
                               m.dominantLightnessLower, m.dominantLightnessUpper, m.colorSamples,
                               m.suggestedColorTolerance);
}
