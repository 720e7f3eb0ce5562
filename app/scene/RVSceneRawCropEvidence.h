#pragma once

// The crop votes at one pixel of the analysis grid, counted over the crop geometries that cover it
// (crops with equal rectangles form one geometry) and capped at 255 by the vote resolution that
// fills them.

#include <cstdint>

namespace quessel {

struct RVSceneRawCropEvidence {
    std::uint8_t coveringGeometryVotes = 0;  // geometries whose rectangle covers the pixel
    std::uint8_t validGeometryVotes = 0;     // votes cast: covering geometries with a prediction whose crops agree
    std::uint8_t seaVotes = 0;               // of those, votes for 155 (sea)
    std::uint8_t riverVotes = 0;             // 148 (river)
    std::uint8_t otherWaterVotes = 0;        // 178 (water)
    std::uint8_t class16Votes = 0;           // 16
    std::uint8_t treeVotes = 0;              // 184 (tree)
    std::uint8_t skyVotes = 0;               // 187 (sky)

    friend bool operator==(const RVSceneRawCropEvidence&, const RVSceneRawCropEvidence&) = default;
};

}  // namespace quessel
