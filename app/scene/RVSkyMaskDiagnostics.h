#pragma once

// The counts the sky-ownership stage reports for one run; kept in the scene analysis result. All
// 0 whenever the stage did not run its main path.

#include <cstdint>

namespace quessel::RVSkyMask {

struct Diagnostics {
    std::int64_t semanticCorePixels = 0;        // sky core after rejection and vegetation restore
    std::int64_t fullPassSkyPixels = 0;         // pixels whose full-frame class is 187
    std::int64_t coreFullAgreePixels = 0;       // core pixels whose full-frame class is 187
    std::int64_t cropCreatedCorePixels = 0;     // core pixels the crop vote overrode
    std::int64_t oneViewCorePixels = 0;         // core pixels with at least one sky vote
    std::int64_t twoViewCorePixels = 0;         // core pixels with at least two sky votes
    std::int64_t largestCorePixels = 0;         // the largest 4-connected core component
    std::int64_t largestCoreOneViewPixels = 0;  // its pixels with at least one sky vote
    std::int64_t largestCoreTwoViewPixels = 0;  // its pixels with at least two sky votes
    std::int64_t nonCoreTwoViewPixels = 0;      // pixels outside the core with at least two sky votes
    std::int64_t rejectedCorePixels = 0;        // core pixels removed by the crop checks
    std::int64_t expandedPixels = 0;            // pixels the expansion turned into sky

    friend bool operator==(const Diagnostics&, const Diagnostics&) = default;
};

}  // namespace quessel::RVSkyMask
