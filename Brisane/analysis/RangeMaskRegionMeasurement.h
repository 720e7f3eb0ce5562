#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "Brisane/model/MaskColorSample.h"
#include "Brisane/platform/Rect.h"

namespace brisane {

// A range-mask sample taken over a dragged box: the range of its linear luminance, of its
// dominant lightness, and up to eight colours that represent it, with the tolerance that covers
// them. Not stored.
struct RangeMaskRegionMeasurement {
    Rect sourceRect;  // the requested rectangle clamped to the unit square (normalised, y from the top)
    std::int64_t sampledPixelCount = 0;  // grid pixels visited
    std::int64_t validPixelCount = 0;    // grid pixels whose colour was kept
    std::int64_t clippedPixelCount = 0;  // grid pixels with finite channels, one at or above 0.995
    double clippedFraction = 0;          // of the visited pixels; 1 when none was visited
    double luminanceLower = 0;           // 2nd percentile of the kept linear luminance, 0…1
    double luminanceUpper = 0;           // 98th percentile
    double dominantLightnessLower = 0;   // 25th percentile of L* / 100, 0…1
    double dominantLightnessUpper = 0;   // 75th percentile
    std::vector<MaskColorSample> colorSamples;  // 1 to 8, each with a new identifier
    double suggestedColorTolerance = 0;         // 4…299

    friend bool operator==(const RangeMaskRegionMeasurement&, const RangeMaskRegionMeasurement&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::RangeMaskRegionMeasurement> {
    std::size_t operator()(const brisane::RangeMaskRegionMeasurement& m) const noexcept;
};
