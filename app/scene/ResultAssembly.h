#pragma once

// The result assembly: turns the raw predictions of one run into the immutable result, in the
// fixed order of the refinement chain — crop vote resolution, family refinement, second pass,
// water surface, protected built structure, sky ownership — and decides for each stage that can
// fail what survives. Every run that is not cancelled ends here, the unavailable ones included, so
// every such result has class maps of the grid's size.
//
// Fallbacks (each logged to the "RVSceneAnalysis" logger):
//   family refinement rejects its input  the full-frame map, then sky; no water surface,
//                                        protection or second pass
//   water output invalid                 no surface (subtypes all -1); its diagnostics kept
//   protected mask of another size      nothing protected
//   sky map invalid                      the map from before the sky stage; sky diagnostics kept

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/scene/ClassGrid.h"
#include "app/scene/CropPrediction.h"
#include "app/scene/RVSceneAnalysisKey.h"
#include "app/scene/RVSceneAnalysisResult.h"
#include "app/scene/RVSceneImageFeatures.h"
#include "app/scene/Resolution.h"
#include "app/scene/SceneFamilyRefinement.h"
#include "app/scene/SkyOwnership.h"
#include "app/scene/WaterSurface.h"

namespace quessel::RVSceneAnalysis {

// The water-surface output is usable for a grid of `count` pixels: its input was valid, its class
// map holds `count` ids in -1…200 and its subtypes `count` values of -1, 148, 155 or 178.
bool waterOutputIsValid(const RVWaterMask::Output& output, std::int64_t count);

// The refinement stages the assembly runs, replaceable so that each fallback can be exercised.
// The defaults are the real stages.
struct AssemblyStages {
    std::function<RVSceneFamilyRefinement::Output(const RVSceneImageFeatures&, const Resolution&)> refine;
    std::function<std::vector<bool>(const RVSceneImageFeatures&, const Resolution&)> clearPavement;
    std::function<RVWaterMask::Output(const RVSceneImageFeatures&, const Resolution&, const std::vector<SceneClassID>&)>
        growWaterSurface;
    std::function<std::vector<bool>(const RVSceneImageFeatures&, const Resolution&, const std::vector<SceneClassID>&)>
        protectBuiltStructure;
    std::function<RVSkyMask::Output(const RVSceneImageFeatures&, const Resolution&, const std::vector<SceneClassID>&,
                                    bool fullFrameAvailable, const std::vector<SceneClassID>& waterSurfaceSubtypes)>
        refineSky;

    static AssemblyStages real();
};

// The result of a run over a `sourceWidth` × `sourceHeight` source (the proxy the crop rectangles
// refer to). `modelStatus` is available without a message, else unavailable with it; the run
// gives a message exactly when the full-frame prediction is missing, and then no crop votes.
Result assembleResult(const RVSceneAnalysisKey& key, RVSceneImageFeatures features, std::int64_t sourceWidth,
                      std::int64_t sourceHeight, const std::optional<ClassGrid>& fullGrid,
                      std::span<const CropPrediction> cropPredictions,
                      const std::optional<std::string>& unavailableMessage,
                      const AssemblyStages& stages = AssemblyStages::real());

}  // namespace quessel::RVSceneAnalysis
