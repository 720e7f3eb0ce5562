#pragma once

// The sky composition's last corrective step: regions the scene analysis called sky that the
// composed sky mask left out are given back when they sit where sky is expected (enclosed by the
// composed sky, or mostly in a band along its lower edge), are smooth, bright or blue enough, and
// match the colour of the nearest well-populated part of the composed sky.

#include <cstdint>
#include <span>
#include <vector>

namespace quessel::RVSAMDelineation {

struct SkyReclaimResult {
    std::vector<std::uint8_t> composedMask;  // the composed mask with reclaimed pixels set to 255
    std::int64_t reclaimedPixels = 0;        // pixels newly set
    std::int64_t reclaimedComponents = 0;    // components given back
};

// All arrays are width × height, row-major; `rgba` holds 4 × width × height bytes. Pixels set in
// `exclusionMask` (when it has width × height bytes) are never reclaimed. The composed mask comes
// back unchanged with zero counts when width or height is below 3 or a length does not fit.
SkyReclaimResult reclaimSeedComponents(std::span<const std::uint8_t> composedMask,
                                       std::span<const std::uint8_t> seedMask, std::span<const std::uint8_t> rgba,
                                       std::span<const std::uint8_t> exclusionMask, std::int64_t width,
                                       std::int64_t height);

}  // namespace quessel::RVSAMDelineation
