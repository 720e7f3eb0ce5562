/*
 * Turns the full-frame grid and the crop predictions into the final scene result. The votes are
 * resolved first, then one ownership map passes through family refinement, water growth,
 * built-structure protection and the sky stage, with each later step reading what the earlier ones
 * left. Stage outputs are checked before they replace anything, so a bad one costs a warning and
 * its own contribution, not the whole result. Protected buildings and cleared pavement are written
 * after the sky stage, and the families are derived last, from the finished map.
 */
#include "app/scene/ResultAssembly.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "app/scene/ClassFamilyTable.h"
#include "app/scene/CropLayout.h"
#include "app/scene/CropVoteResolution.h"
#include "app/scene/PavementBandClearing.h"
#include "app/scene/ProtectedBuiltStructure.h"
#include "app/scene/SceneAnalysisLog.h"

namespace quessel::RVSceneAnalysis {

namespace {

// The length is tested along with the values because accepted maps are later indexed by pixel
// without bounds checks.
bool holdsClassIDs(const std::vector<SceneClassID>& ids, std::int64_t count)
{
    return std::int64_t(ids.size()) == count
           && std::all_of(ids.begin(), ids.end(), [](SceneClassID id) { return id == noSceneClass || isModelClassID(id); });
}

bool isSubtypeValue(SceneClassID id)
{
    return id == noSceneClass || id == sceneClass::river || id == sceneClass::sea || id == sceneClass::otherWater;
}

// The returned table serves both the vote resolution and the final families, so the two cannot
// disagree about a class.
RVSceneFamilyRefinement::FamilyTable familyTableLoggingConflicts()
{
    return RVSceneFamilyRefinement::classFamilyTable([](SceneClassID id, RVSceneFamily kept) {
        sceneAnalysisLogger()->warn("RVSceneAnalysis: class {} appears in multiple scene families; preserving {}", id,
                                    description(kept));
    });
}

}  // namespace

// The class map is checked too, although the assembly takes just the subtypes from this output: a
// broken class map therefore discards the surface as well.
bool waterOutputIsValid(const RVWaterMask::Output& output, std::int64_t count)
{
    return output.diagnostics.inputWasValid && holdsClassIDs(output.classIDs, count)
           && std::int64_t(output.surfaceSubtypes.size()) == count
           && std::all_of(output.surfaceSubtypes.begin(), output.surfaceSubtypes.end(), isSubtypeValue);
}

// Binds each stage to its real function and picks from the resolution the arrays that function
// takes. assembleResult reaches these stages through the struct alone, so a caller can hand it
// other callables.
AssemblyStages AssemblyStages::real()
{
    AssemblyStages stages;
    stages.refine = [](const RVSceneImageFeatures& features, const Resolution& resolution) {
        return RVSceneFamilyRefinement::refine(features, resolution);
    };
    stages.clearPavement = [](const RVSceneImageFeatures& features, const Resolution& r) {
        return RVSceneFamilyRefinement::clearPavementBandsBesideClassOne(features, r.fullClassIDs, r.resolvedClassIDs,
                                                                         r.rawCropEvidence);
    };
    stages.growWaterSurface = [](const RVSceneImageFeatures& features, const Resolution& r,
                                 const std::vector<SceneClassID>& ownership) {
        // Ownership comes before the resolved ids here, but after them in protectBuiltStructure.
        // Both are vectors of class ids, so swapping them would still compile.
        return RVWaterMask::growSurface(features, r.fullClassIDs, ownership, r.resolvedClassIDs, r.cropOverrode,
                                        r.winningVotes, r.voteMargins, r.rawCropEvidence);
    };
    stages.protectBuiltStructure = [](const RVSceneImageFeatures& features, const Resolution& r,
                                      const std::vector<SceneClassID>& ownership) {
        return RVSceneFamilyRefinement::protectBuiltStructure(features, r.fullClassIDs, r.resolvedClassIDs, ownership);
    };
    stages.refineSky = [](const RVSceneImageFeatures& features, const Resolution& r,
                          const std::vector<SceneClassID>& ownership, bool fullFrameAvailable,
                          const std::vector<SceneClassID>& waterSurfaceSubtypes) {
        return RVSkyMask::refine(features, r.fullClassIDs, ownership, fullFrameAvailable, r.rawCropEvidence,
                                 r.cropOverrode, waterSurfaceSubtypes);
    };
    return stages;
}

Result assembleResult(const RVSceneAnalysisKey& key, RVSceneImageFeatures features, std::int64_t sourceWidth,
                      std::int64_t sourceHeight, const std::optional<ClassGrid>& fullGrid,
                      std::span<const CropPrediction> cropPredictions,
                      const std::optional<std::string>& unavailableMessage, const AssemblyStages& stages)
{
    const auto log = sceneAnalysisLogger();
    // Copied now because the features are moved into the result further down.
    const std::int64_t width = features.width, height = features.height;
    // A source without a size stands for the grid itself, so that the maps still fill the grid.
    if (sourceWidth < 1)
        sourceWidth = width;
    if (sourceHeight < 1)
        sourceHeight = height;
    // Aligned to the source size after the fallback above. The voting span below views this
    // vector, so it must stay in place until the votes are resolved.
    std::vector<CropPrediction> aligned = alignCropPredictions(cropPredictions, sourceWidth, sourceHeight);
    const RVSceneFamilyRefinement::FamilyTable table = familyTableLoggingConflicts();

    // Without a full-frame grid the crops cast no vote at all.
    const std::span<const CropPrediction> voting = fullGrid ? std::span<const CropPrediction>(aligned)
                                                            : std::span<const CropPrediction>();
    const Resolution resolution = resolveVotes(fullGrid, voting, width, height, sourceWidth, sourceHeight, table);
    const std::int64_t count = std::int64_t(resolution.resolvedClassIDs.size());

    std::vector<SceneClassID> ownership;
    // Starts as "no surface" everywhere and stays so when refinement rejects its input or the
    // water output is invalid.
    std::vector<SceneClassID> subtypes(std::size_t(count), noSceneClass);
    RVWaterMask::Diagnostics waterDiagnostics;
    // Both stay empty when refinement rejects its input, which turns the two overwriting steps
    // after the sky stage into no-ops.
    std::vector<bool> clear, protectedPixels;
    const RVSceneFamilyRefinement::Output refined = stages.refine(features, resolution);
    if (!refined.diagnostics.inputWasValid) {
        log->warn("RVSceneAnalysis: Family refinement rejected inconsistent evidence; preserving full-frame ownership");
        ownership = resolution.fullClassIDs;
    } else {
        ownership = refined.classIDs;
        // Computed from the resolution, not from ownership, and only applied after the sky stage.
        clear = stages.clearPavement(features, resolution);
        // Water grows on the refined ownership before protected pixels are turned into building
        // below.
        const RVWaterMask::Output water = stages.growWaterSurface(features, resolution, ownership);
        if (waterOutputIsValid(water, std::int64_t(ownership.size())))
            subtypes = water.surfaceSubtypes;
        else
            log->warn("RVSceneAnalysis: Water surface output was invalid; delivering no surface");
        // Kept even when the output was refused, so the result still shows what the stage
        // reported.
        waterDiagnostics = water.diagnostics;
        // The loop below indexes this array without a bounds check, so its size must match. The
        // structure array may be shorter: pixels past its end count as not protected.
        if (refined.protectedBuiltWaterPixels.size() == ownership.size()) {
            const std::vector<bool> structure = stages.protectBuiltStructure(features, resolution, ownership);
            protectedPixels.assign(ownership.size(), false);
            for (std::size_t i = 0; i < ownership.size(); ++i)
                if (refined.protectedBuiltWaterPixels[i] || (i < structure.size() && structure[i])) {
                    protectedPixels[i] = true;
                    // Written here so that the sky stage already sees the building, and remembered
                    // in protectedPixels so that it can be written again afterwards.
                    ownership[i] = sceneClass::building;
                }
        } else {
            log->warn("RVSceneAnalysis: Protected Building structure was invalid; preserving family resolution");
        }
    }

    // Runs after a rejected refinement too, then on the full-frame ownership. The fourth argument
    // is true when there is no unavailable message.
    const RVSkyMask::Output sky = stages.refineSky(features, resolution, ownership, !unavailableMessage, subtypes);
    if (holdsClassIDs(sky.classIDs, std::int64_t(ownership.size())))
        ownership = sky.classIDs;
    else
        log->warn("RVSceneAnalysis: Sky refinement returned an invalid ownership map; preserving semantic resolution");

    // The sky stage cannot take built structure away; the second pass wins over both.
    for (std::size_t i = 0; i < protectedPixels.size(); ++i)
        if (protectedPixels[i])
            ownership[i] = sceneClass::building;
    // Comes after the building pass, so a pixel flagged in both arrays becomes building first and
    // ends as -1. An empty array fails the size test unless the map is empty too.
    if (clear.size() == ownership.size())
        for (std::size_t i = 0; i < clear.size(); ++i)
            if (clear[i])
                ownership[i] = noSceneClass;

    Result result;
    result.key = key;
    result.features = std::move(features);
    result.fullPrediction = fullGrid;
    result.cropPredictions = std::move(aligned);
    result.fullClassIDs = resolution.fullClassIDs;
    result.families.reserve(ownership.size());
    // Must read ownership before it is moved into the result below. Each family therefore belongs
    // to the final class of its pixel, with the building and pavement overwrites included.
    for (SceneClassID id : ownership)
        result.families.push_back(RVSceneFamilyRefinement::familyOf(id, table));
    result.resolvedClassIDs = std::move(ownership);
    // The status follows the message alone: an unavailable result still carries the maps assembled
    // above.
    result.modelStatus = unavailableMessage ? RVSceneModelStatus::unavailable(*unavailableMessage)
                                            : RVSceneModelStatus::available();
    result.cropLayoutHasCompleteCoverage = layoutCoversImage(sourceWidth, sourceHeight);
    result.cropConsensusCoverageFraction = consensusCoverageFraction(sourceWidth, sourceHeight);
    result.waterDiagnostics = waterDiagnostics;
    result.skyDiagnostics = sky.diagnostics;
    // The subtypes were sized by the resolution, while ownership may have come from a stage with
    // another length. Resetting them to -1 at the final size keeps the two maps parallel.
    if (subtypes.size() != result.resolvedClassIDs.size())
        subtypes.assign(result.resolvedClassIDs.size(), noSceneClass);
    result.waterSurfaceSubtypes = std::move(subtypes);
    result.width = width;
    result.height = height;
    // After the fallback above, a source without a size is recorded with the grid's own size.
    result.analysisSourceWidth = sourceWidth;
    result.analysisSourceHeight = sourceHeight;
    return result;
}

}  // namespace quessel::RVSceneAnalysis
