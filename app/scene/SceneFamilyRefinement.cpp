/*
 * Passes one working copy of the resolved map from stage to stage, while the resolution itself
 * stays unchanged as the reference. Size and consistency checks come first, because the later loop
 * indexes by pixel without bounds checks. Built structure is written before screening, screening
 * yields the candidates and agreement that the component judgement needs, and trees and mountain
 * are reconciled last, on the judged map.
 */
#include "app/scene/SceneFamilyRefinement.h"

#include <limits>

#include "app/scene/ClassFamilyTable.h"
#include "app/scene/CropOverrideScreening.h"
#include "app/scene/MountainTreePasses.h"
#include "app/scene/OverrideComponents.h"
#include "app/scene/ProtectedBuiltStructure.h"
#include "app/scene/RefinementInputValidity.h"

namespace quessel::RVSceneFamilyRefinement {

namespace {

Output refused(const RVSceneAnalysis::Resolution& r, std::size_t protectedCount)
{
    return {r.resolvedClassIDs, std::vector<bool>(protectedCount, false), Diagnostics{false}};
}

// Step 7: where the crops saw trees on a full-frame mountain, the four passes in order, each on
// the map the one before returned, from one seed mask made before the first; then the trees of an
// all-foliage frame.
std::vector<SceneClassID> reconcileTreesAndMountain(const RVSceneImageFeatures& features,
                                                    const RVSceneAnalysis::Resolution& r,
                                                    std::vector<SceneClassID> current, const FamilyTable& table)
{
    const std::vector<bool> seeds = treeOverMountainSeeds(r.fullClassIDs, current, r.rawCropEvidence);
    current = growTreesIntoMountain(features, r.fullClassIDs, std::move(current), r.rawCropEvidence, seeds);
    current = extendTreesOverVegetatedMountain(features, r.fullClassIDs, std::move(current), r.rawCropEvidence, seeds);
    current = matchTreeProfileInMountain(features, r.fullClassIDs, std::move(current), r.rawCropEvidence, seeds);
    current = absorbEnclosedMountainIslands(r.fullClassIDs, std::move(current), features.width, features.height, table);
    // The forest mask is computed from the features, the full-frame map and the crop evidence, not
    // from the output of the passes, so it overrides whatever they left at its pixels.
    const std::vector<bool> forest = forestRestorationMask(features, r.fullClassIDs, r.rawCropEvidence);
    // The second bound lets a short or empty mask leave the remaining pixels as they are.
    for (std::size_t i = 0; i < current.size() && i < forest.size(); ++i)
        if (forest[i])
            current[i] = sceneClass::tree;
    return current;
}

}  // namespace

Output refine(const RVSceneImageFeatures& features, const RVSceneAnalysis::Resolution& r)
{
    const std::int64_t width = features.width, height = features.height;
    // Dividing tests for overflow without performing the multiplication. The sides are tested
    // first, so the division never sees a zero height.
    if (width < 1 || height < 1 || width > std::numeric_limits<std::int64_t>::max() / height)
        return refused(r, 0);
    const auto n = std::size_t(width * height);
    if (!inputIsValid(features, r))
        return refused(r, r.resolvedClassIDs.size() == n ? n : 0);

    const FamilyTable table = classFamilyTable();
    std::vector<bool> protectedPixels =
        protectBuiltStructure(features, r.fullClassIDs, r.resolvedClassIDs, r.resolvedClassIDs);
    std::vector<SceneClassID> current = r.resolvedClassIDs;
    for (std::size_t i = 0; i < n; ++i)
        if (protectedPixels[i])
            current[i] = sceneClass::building;
    ScreeningOutcome screened = screenCropOverrides(features, r, std::move(current), table);
    // The map is judged inside `screened`, so `current` takes it back only after this call.
    judgeOverrideComponents(screened.classIDs, r.fullClassIDs, screened.candidate, screened.agreement, features,
                            r.winningVotes, r.voteMargins, table);
    current = std::move(screened.classIDs);
    // Without one evidence entry per pixel the map stays as the component judgement left it.
    if (r.rawCropEvidence.size() == n)
        current = reconcileTreesAndMountain(features, r, std::move(current), table);
    return {std::move(current), std::move(protectedPixels), Diagnostics{true}};
}

}  // namespace quessel::RVSceneFamilyRefinement
