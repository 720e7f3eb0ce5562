/*
 * Decides whether a cached people or object mask still fits its component, and supplies the
 * orientation and scene key that go with it. A stored rotation is first reduced, then adjusted for
 * mirroring. The currency check compares that oriented value with the one recorded in the cache
 * entry.
 */
#include "app/workspace/segmentation/SemanticMaskCurrency.h"

#include <algorithm>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/PersonRegionSemantics.h"
#include "Brisane/platform/Image.h"
#include "app/scene/RVSceneAnalysisVersion.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

int reducedRotationDegrees(std::int64_t degrees)
{
    // The remainder takes the sign of the dividend, so -90 gives -90 and then 270, while 725 gives
    // 5. Reducing in 64 bits first keeps the narrowing cast in range.
    const std::int64_t remainder = degrees % 360;
    return static_cast<int>(remainder < 0 ? remainder + 360 : remainder);
}

int orientedRotationDegrees(const brisane::NegativeConversionRecipe& recipe)
{
    const int degrees = reducedRotationDegrees(recipe.rotationDegrees);
    if (recipe.mirrored && (degrees == 90 || degrees == 270))
        return 360 - degrees;
    return degrees;
}

SceneAnalysisKey sceneAnalysisKeyFor(const brisane::Uuid& generation, const brisane::Image& proxy, int rotationDegrees)
{
    // Compares exact values, so the rotation must already be reduced: -90 would not swap the
    // sides.
    const bool sideways = rotationDegrees == 90 || rotationDegrees == 270;
    SceneAnalysisKey key;
    key.sourceGeneration = generation;
    key.proxyWidth = sideways ? proxy.height() : proxy.width();
    key.proxyHeight = sideways ? proxy.width() : proxy.height();
    key.analysisVersion = RVSceneAnalysis::analysisVersion();
    return key;
}

bool hasPersonRegions(const brisane::MaskComponent& component)
{
    return !brisane::PersonRegionSemantics::canonicalRegions(component.personRegions).empty();
}

bool semanticEntryIsCurrent(const WorkspaceModel::SemanticMaskCacheEntry& entry,
                            const brisane::MaskComponent& component, const brisane::NegativeConversionRecipe& recipe)
{
    if (!(entry.key == brisane::SemanticMaskReplayKey(component)))
        return false;
    if (!hasPersonRegions(component))
        return !entry.personRegionRotationDegrees.has_value();
    // An entry that recorded no rotation compares unequal to any number, so it is stale here.
    return entry.personRegionRotationDegrees == orientedRotationDegrees(recipe);
}

void sortSemanticWork(std::vector<WorkspaceModel::SemanticSegmentationWork>& work)
{
    // Uuid orders its bytes as its upper-case text sorts.
    std::stable_sort(work.begin(), work.end(),
                     [](const auto& a, const auto& b) { return a.componentID < b.componentID; });
}

}  // namespace quessel
