#pragma once

// The counts the water-surface stage reports for one run; kept in the scene analysis result.

#include <cstdint>

namespace quessel::RVWaterMask {

struct Diagnostics {
    bool inputWasValid = false;               // false when the input failed the validity rule
    std::int64_t semanticCorePixels = 0;      // pixels whose ownership class is of the water family
    std::int64_t validatedCorePixels = 0;     // core pixels in components that passed the crop check
    std::int64_t rejectedCorePixels = 0;      // core pixels in components that failed it
    std::int64_t rawSeedPixels = 0;           // pixels of accepted two-view seed components
    std::int64_t rawOneViewPixels = 0;        // pixels with at least one crop water vote
    std::int64_t rawTwoViewPixels = 0;        // pixels with at least two crop water votes
    std::int64_t grownSurfacePixels = 0;      // pixels added by all growth rounds and the gap fill
    std::int64_t absorbedObjectPixels = 0;    // object pixels absorbed over all rounds
    std::int64_t rejectedComponentPixels = 0; // reached components the last growth round rejected
    std::int64_t surfacePixels = 0;           // final size of the surface

    friend bool operator==(const Diagnostics&, const Diagnostics&) = default;
};

}  // namespace quessel::RVWaterMask
