#pragma once

// Protected built structure: parts of a building the model often labels mountain (192) or sea
// (155) while a nearby part of the same structure is unmistakably building (197). Starting from an
// interior building core on which three class maps agree, the low-saturation mountain and sea
// regions beside it that share its colour and have the texture and shape of a structure are
// marked; the callers write 197 into them.
//
// The maps are A (full frame), B (resolved) and C (current). Masks over the frame:
//   building core   A, B and C all hold 197;
//   interior core   building-core pixels whose four neighbours all exist and are building core,
//                   plus the structure accepted so far;
//   candidate       C holds 192 or 155, A holds 192 or 197, saturation ≤ 0.18.
// With r = max(256, min(width, height)) / 128 and span = 2r, three passes accept colour-coherent
// candidate components that are textured and have matching core pixels near them: wide or large
// ones, then tall ones, then wide or large ones again; a last step grows the result by one close
// pixel. Pure functions.

#include <cstdint>
#include <span>
#include <vector>

#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/SceneClassID.h"

namespace quessel::RVSceneFamilyRefinement {

// Extent, means and fill of a list of pixels (means summed in double precision).
struct RegionStatistics {
    std::int64_t minimumRow = 0;     // starts at the frame height
    std::int64_t maximumRow = -1;
    std::int64_t minimumColumn = 0;  // starts at the frame width
    std::int64_t maximumColumn = -1;
    double meanGradient = 0;
    double meanTexture = 0;
    double meanChromaR = 0;
    double meanChromaG = 0;
    double meanChromaB = 0;
    double meanLogLuma = 0;
    double fill = 0;  // count / max(1, row extent × column extent); 0 for no pixels

    std::int64_t rowExtent() const { return maximumRow - minimumRow + 1; }
    std::int64_t columnExtent() const { return maximumColumn - minimumColumn + 1; }
};

RegionStatistics regionStatistics(std::span<const std::int64_t> indices, std::int64_t height, std::int64_t width,
                                  const RVSceneImageFeatures& features);

// Components of candidate pixels that are not blocked, seeded in index order and grown over
// neighbours of close colour (chroma within 0.1, logLuma within 0.35, neither gradient above 0.3,
// in single precision). Each component lists its pixels in the order they were reached.
std::vector<std::vector<std::int64_t>> colourCoherentComponents(const std::vector<bool>& blocked,
                                                                std::int64_t pixelCount,
                                                                const std::vector<bool>& candidate,
                                                                std::int64_t width, std::int64_t height,
                                                                const RVSceneImageFeatures& features);

// The interior-core pixels within 2 × radius rows and columns of some pixel of the component whose
// colour is close to the component's means (chroma within 0.12, logLuma within 0.45), in ascending
// order; empty unless their own means lie within 0.08 (chroma) and 0.3 (logLuma) of the
// component's.
std::vector<std::int64_t> matchingCorePixels(std::span<const std::int64_t> indices, const RegionStatistics& statistics,
                                             std::int64_t radius, std::int64_t width, std::int64_t height,
                                             const std::vector<bool>& interiorCore,
                                             const RVSceneImageFeatures& features);

// The protected pixels, one a pixel. All false (of A's length) when the maps differ in length,
// do not fill the features' grid, or the features are not valid.
std::vector<bool> protectBuiltStructure(const RVSceneImageFeatures& features, std::span<const SceneClassID> fullClassIDs,
                                        std::span<const SceneClassID> resolvedClassIDs,
                                        std::span<const SceneClassID> currentClassIDs);

}  // namespace quessel::RVSceneFamilyRefinement
