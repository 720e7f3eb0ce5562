#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Brisane/model/MaskColorSample.h"

namespace brisane {

// A range-mask sample taken at a clicked point: the patch's support and its median colour,
// with a colour tolerance suggested by the spread of the patch's colours. Not stored.
struct RangeMaskPatchMeasurement {
    double sourceX = 0;  // normalised to the source frame, 0 left … 1 right
    double sourceY = 0;  // normalised, 0 top … 1 bottom
    std::int64_t radiusPixels = 0;
    std::int64_t expectedPixelCount = 0;  // pixels of a full disk of that radius
    std::int64_t inBoundsPixelCount = 0;  // disk pixels inside the image
    std::int64_t validPixelCount = 0;     // in-bounds pixels with finite, unclipped channels
    std::int64_t clippedPixelCount = 0;   // in-bounds pixels with a clipped channel
    double clippedFraction = 0;           // clipped share of the in-bounds pixels
    double linearLuminance = 0;           // of the median colour
    MaskColorSample sample;               // the median colour, with the all-zero identifier
    double suggestedColorTolerance = 0;   // 4…36

    friend bool operator==(const RangeMaskPatchMeasurement&, const RangeMaskPatchMeasurement&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::RangeMaskPatchMeasurement> {
    std::size_t operator()(const brisane::RangeMaskPatchMeasurement& m) const noexcept;
};
