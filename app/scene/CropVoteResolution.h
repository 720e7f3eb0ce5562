#pragma once

// Crop vote resolution: merges the full-frame prediction and the nine crop predictions into one
// class a pixel of the analysis grid. Every pixel starts with the full-frame class; the crop
// geometries that cover it vote (crops with equal rectangles are one geometry; a geometry whose
// crops disagree casts no vote yet still covers the pixel); a clear family vote may then replace
// the class. Region passes before and after the vote are in VoteRegionChecks.h.
//
// The full-frame prediction, the crops and the grid are resampled onto each other by
// centreSampleIndex.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/scene/ClassFamilyTable.h"
#include "app/scene/CropPrediction.h"
#include "app/scene/Resolution.h"

namespace quessel {

// Cell i of n cells mapped onto m cells by its centre: 0 when n or m is below 1; otherwise, with
// i clamped to 0…n − 1, min(m − 1, ⌊(2i + 1) × m / (2n)⌋).
std::int64_t centreSampleIndex(std::int64_t i, std::int64_t n, std::int64_t m);

}  // namespace quessel

namespace quessel::RVSceneAnalysis {

// The size up to which a full-frame object region counts as a speck the crops may replace: 4
// pixels when the grid has fewer than 200,000, else ⌊n / 50,000⌋.
std::int64_t speckLimit(std::int64_t pixelCount);

// The large-region rule: a full-frame object region covering at least half the grid may be
// replaced by a family vote of one of these families, unless its class is protected.
inline constexpr std::array<RVSceneFamily, 3> largeRegionOverrideFamilies = {
    RVSceneFamily::land, RVSceneFamily::vegetation, RVSceneFamily::builtEnvironment};
inline constexpr std::array<SceneClassID, 2> overrideProtectedClassIDs = {1, 9};

bool isLargeRegionOverrideFamily(RVSceneFamily family);
bool isOverrideProtectedClass(SceneClassID id);

// The crop votes of every pixel by family, for the veto before the vote: six counts a pixel
// (family raw value order) and the number of geometries that voted (non-conflicting geometries
// with a grid), each capped at 255. Crops without a grid are left out. A class outside 0…200
// counts as `other`.
struct CropFamilyVotes {
    std::vector<std::uint8_t> familyCounts;  // n × 6
    std::vector<std::uint8_t> validGeometryCounts;  // n
};

CropFamilyVotes cropFamilyVotes(std::span<const CropPrediction> crops, std::int64_t width, std::int64_t height,
                                std::int64_t sourceWidth, std::int64_t sourceHeight,
                                const RVSceneFamilyRefinement::FamilyTable& table);

// The resolution of a W × H grid over an SW × SH analysis source. The crops must already be
// aligned to the layout (alignCropPredictions); without a table the class-family table is built.
// Every array is empty when W, H, SW or SH is below 1.
Resolution resolveVotes(const std::optional<ClassGrid>& fullGrid, std::span<const CropPrediction> crops,
                        std::int64_t width, std::int64_t height, std::int64_t sourceWidth, std::int64_t sourceHeight,
                        const std::optional<RVSceneFamilyRefinement::FamilyTable>& table = std::nullopt);

}  // namespace quessel::RVSceneAnalysis
