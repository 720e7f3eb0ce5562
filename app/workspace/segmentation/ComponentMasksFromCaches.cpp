// The bitmaps, replay statuses and detector failures that a render of a recipe can take from the
// frame's segmentation caches. A people or object mask counts only while it still belongs to its
// component (same replay key, and for person regions the same oriented rotation); every other
// detected kind is looked up under its segmentation key.

#include <map>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/segmentation/SemanticReplayStatus.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"

namespace quessel {

namespace {

// Calls `visit` with every people or object component of the recipe whose cached mask is current.
template <typename Visit>
void forEachCurrentSemanticEntry(const WorkspaceModel::SemanticMasksByFrame& cache, const brisane::Uuid& frame,
                                 const brisane::NegativeConversionRecipe& recipe, Visit visit)
{
    const auto entries = cache.find(frame);
    if (entries == cache.end())
        return;
    for (const brisane::MaskLayer& layer : recipe.maskLayers)
        for (const brisane::MaskComponent& component : layer.components) {
            if (!isPeopleOrObject(component.kind))
                continue;
            const auto entry = entries->second.find(component.id);
            if (entry != entries->second.end() && semanticEntryIsCurrent(entry->second, component, recipe))
                visit(component, entry->second);
        }
}

}  // namespace

std::map<brisane::Uuid, brisane::Image> WorkspaceModel::cachedComponentMasks(
    const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe) const
{
    std::map<brisane::Uuid, brisane::Image> masks;
    forEachCurrentSemanticEntry(state_->semanticMaskCache, frame, recipe,
                                [&](const brisane::MaskComponent& component, const SemanticMaskCacheEntry& entry) {
                                    masks[component.id] = entry.mask;
                                });
    const auto images = state_->segmentationCache.find(frame);
    if (images == state_->segmentationCache.end())
        return masks;
    for (const brisane::MaskLayer& layer : recipe.maskLayers)
        for (const brisane::MaskComponent& component : layer.components) {
            if (!brisane::needsSegmentation(component.kind) || isPeopleOrObject(component.kind))
                continue;  // drawn by the engine itself, or replayed above
            const auto image = images->second.find(EditorSegmentationKey::forComponent(component));
            if (image != images->second.end())
                masks[component.id] = image->second;
        }
    return masks;
}

std::map<brisane::Uuid, SemanticReplayStatus> WorkspaceModel::cachedSemanticStatuses(
    const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe) const
{
    std::map<brisane::Uuid, SemanticReplayStatus> statuses;
    forEachCurrentSemanticEntry(state_->semanticMaskCache, frame, recipe,
                                [&](const brisane::MaskComponent& component, const SemanticMaskCacheEntry& entry) {
                                    statuses[component.id] = entry.status;
                                });
    return statuses;
}

std::map<brisane::Uuid, WorkspaceModel::MaskDetectorFailure> WorkspaceModel::cachedSemanticCouldNotRun(
    const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe) const
{
    std::map<brisane::Uuid, MaskDetectorFailure> failures;
    forEachCurrentSemanticEntry(state_->semanticMaskCache, frame, recipe,
                                [&](const brisane::MaskComponent& component, const SemanticMaskCacheEntry& entry) {
                                    if (entry.couldNotRun)
                                        failures[component.id] = *entry.couldNotRun;
                                });
    return failures;
}

}  // namespace quessel
