#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Brisane/model/WhiteBalanceRGB.h"
#include "Brisane/platform/Hashing.h"

namespace brisane {

class JsonReader;
class JsonValue;

// A measured white-balance patch: where it was taken, how well it is supported, and its colour.
struct WhiteBalancePatchMeasurement {
    double sourceX = 0.0;  // normalised to the source frame, 0 left … 1 right
    double sourceY = 0.0;  // normalised, 0 top … 1 bottom
    std::int64_t radiusPixels = 0;
    std::int64_t expectedPixelCount = 0;  // pixels of a full disk of that radius
    std::int64_t inBoundsPixelCount = 0;  // disk pixels inside the image
    std::int64_t validPixelCount = 0;     // in-bounds pixels with finite, unclipped channels
    std::int64_t clippedPixelCount = 0;   // in-bounds pixels with a clipped channel
    double clippedFraction = 0.0;         // clipped share of the in-bounds pixels
    double linearLuminance = 0.0;
    double sampleChroma = 0.0;  // CIE L*a*b* chroma of the patch colour
    WhiteBalanceRGB rgb;
    double neutralError = 0.0;  // distance of the patch colour from neutral

    // Every key is required on reading; other keys are ignored. Throws JsonError.
    static WhiteBalancePatchMeasurement fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const WhiteBalancePatchMeasurement&, const WhiteBalancePatchMeasurement&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::WhiteBalancePatchMeasurement> {
    std::size_t operator()(const brisane::WhiteBalancePatchMeasurement& m) const noexcept
    {
        return brisane::hashValues(m.sourceX, m.sourceY, m.radiusPixels, m.expectedPixelCount,
                                   m.inBoundsPixelCount, m.validPixelCount, m.clippedPixelCount,
                                   m.clippedFraction, m.linearLuminance, m.sampleChroma, m.rgb, m.neutralError);
    }
};
