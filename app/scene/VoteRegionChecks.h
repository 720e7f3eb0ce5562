#pragma once

// The three region passes that frame the crop vote (CropVoteResolution.h), over 4-connected
// regions of the W × H analysis grid. Before the vote, full-frame regions of land, vegetation or
// built environment that the crops consistently contradict are removed; during it, the size of
// each full-frame object region decides whether the crops may replace it; after it, small
// unconfirmed full-frame fragments are dropped and weak crop overrides of sky or object classes
// are taken back.
//
// Regions grow breadth first from the lowest unvisited index; a pixel's neighbours are taken in
// the order up, down, left, right (the refinement stages use their own order, see
// PixelNeighbourhoods.h). Each pass returns its neutral result when an array does not hold the
// grid's count.

#include <cstdint>
#include <span>
#include <vector>

#include "app/scene/ClassFamilyTable.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVSceneAnalysis {

// Size limits of the clean-up for an analysis grid of W × H pixels (n = W × H, s = min(W, H)).
struct RegionLimits {
    std::int64_t builtOrVegetation;  // 6 when n < 270,000, else ⌊n / 45,000⌋
    std::int64_t landOrWater;        // 6 when n < 240,000, else ⌊n / 40,000⌋
    std::int64_t sky;                // 8 when n < 240,000, else ⌊n / 30,000⌋
    std::int64_t regionUnit;         // 1 when s < 192, else ⌊s / 192⌋
    std::int64_t edgeSpanLimit;      // 2 when s < 384, else ⌊s / 192⌋
    std::int64_t objectRegionLimit;  // max(regionUnit², 4)
    std::int64_t skyRegionLimit;     // max(4 × regionUnit², 16)

    static RegionLimits forGrid(std::int64_t width, std::int64_t height);
    // L(f) of the clean-up's first phase; 0 for `other`.
    std::int64_t familyLimit(RVSceneFamily family) const;
};

// Before the vote: erases (sets to -1) every full-frame region of land, vegetation or built
// environment where most pixels are seen by several crops (multi ≥ N / 2), fewer than 0.3 N carry
// more than one vote for the region's own family and at least 0.3 N (counted per family) carry more
// than one vote for another named family. `familyCounts` holds six counts a pixel (family raw
// value order), `validCounts` one. Returns the number of pixels erased; does nothing (0) unless
// W > 0, H > 0 and the arrays hold n, 6n and n entries.
std::int64_t vetoUnconfirmedFullFrameRegions(std::vector<SceneClassID>& fullClassIDs,
                                             std::span<const std::uint8_t> familyCounts,
                                             std::span<const std::uint8_t> validCounts, std::int64_t width,
                                             std::int64_t height, const RVSceneFamilyRefinement::FamilyTable& table);

// During the vote: every pixel of a labelled class of family `other` (0…200) gets the pixel count
// of its 4-connected region of the same class; every other pixel 0 (ids above 200 included).
// Empty when the map does not hold W × H ids.
std::vector<std::int64_t> objectComponentSizes(std::span<const SceneClassID> fullClassIDs, std::int64_t width,
                                               std::int64_t height, const RVSceneFamilyRefinement::FamilyTable& table);

// After the vote: the cleaned resolved map (unconfirmed full-frame fragments dropped, weak crop
// overrides of sky and object classes taken back). Returns `resolved` unchanged unless W ≥ 1,
// H ≥ 1 and all five arrays hold n entries.
std::vector<SceneClassID> cleanUpResolvedRegions(std::vector<SceneClassID> resolved,
                                                 std::span<const SceneClassID> full,
                                                 const std::vector<bool>& cropOverrode,
                                                 std::span<const std::uint8_t> winningVotes,
                                                 std::span<const std::uint8_t> voteMargins, std::int64_t width,
                                                 std::int64_t height, const RVSceneFamilyRefinement::FamilyTable& table);

}  // namespace quessel::RVSceneAnalysis
