// Deleting a mask layer or one component of a layer of the active frame: one undo step, then the
// brush, placement and range session that worked on what went end, the selection moves off a
// deleted layer, and the frame renders. The frame's preview state is left as it was.

#include <algorithm>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/ActiveFrameLayer.h"

namespace quessel {

void WorkspaceModel::deleteMaskLayer(const brisane::Uuid& layerID)
{
    const brisane::Uuid layer = layerID;  // the caller's may live in the recipe or a row this changes
    const std::optional<ActiveFrameLayerPlace> place = activeFrameLayerPlace(*this, layer);
    if (!place)
        return;
    const brisane::Uuid frame = place->frame;
    const std::size_t index = place->frameIndex;
    if (!checkNotAwaitingFilmBase({frame}))
        return;
    setLastRecipeEditDate(std::nullopt);
    commitEdit({frame});
    modifyJobs([&](FrameList& jobs) {
        std::erase_if(jobs[index].recipe.maskLayers, [&](const brisane::MaskLayer& kept) { return kept.id == layer; });
    });
    reconcileMaskCanvasTool();
    if (state_->pendingLinearPlacement && state_->pendingLinearPlacement->layerID == layer)
        setPendingLinearPlacement(std::nullopt);
    if (state_->rangeMaskEditing && state_->rangeMaskEditing->layerID == layer)
        endRangeMaskSession();
    if (state_->selectedMaskLayerID == layer) {
        const auto& remaining = state_->jobs[index].recipe.maskLayers;
        setSelectedMaskLayerID(remaining.empty() ? std::nullopt : std::optional<brisane::Uuid>(remaining.front().id));
    }
    requestRender(false);
    refreshMaskOverlay();
    scheduleWorkspaceSave();
}

void WorkspaceModel::deleteMaskComponent(const brisane::Uuid& layerID, const brisane::Uuid& componentID)
{
    const brisane::Uuid layer = layerID;  // the caller's may live in the recipe or a row this changes
    const brisane::Uuid component = componentID;
    const std::optional<ActiveFrameLayerPlace> place = activeFrameLayerPlace(*this, layer);
    if (!place)
        return;
    const brisane::Uuid frame = place->frame;
    const std::size_t index = place->frameIndex;
    const std::size_t layerAt = place->layerIndex;
    if (!checkNotAwaitingFilmBase({frame}))
        return;
    setLastRecipeEditDate(std::nullopt);
    commitEdit({frame});
    modifyJobs([&](FrameList& jobs) {
        std::erase_if(jobs[index].recipe.maskLayers[layerAt].components,
                      [&](const brisane::MaskComponent& kept) { return kept.id == component; });
    });  // a layer left without components stays
    reconcileMaskCanvasTool();
    if (state_->pendingLinearPlacement && state_->pendingLinearPlacement->componentID == component)
        setPendingLinearPlacement(std::nullopt);
    if (state_->rangeMaskEditing && state_->rangeMaskEditing->componentID == component)
        endRangeMaskSession();
    requestRender(false);
    refreshMaskOverlay();
    scheduleWorkspaceSave();
}

}  // namespace quessel
