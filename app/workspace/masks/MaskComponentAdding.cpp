// Adding a component to a mask layer of the active frame (the layer menu's Add to, Intersect and
// Exclude From submenus): appended at the end of the layer with the chosen mode, except that the
// first component of a layer always adds. People, objects and colour ranges open their session.
// The frame's preview state is left as it was.

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/ActiveFrameLayer.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/masks/NewMaskComponent.h"
#include "app/workspace/masks/RangeMaskSession.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

using brisane::MaskKind;

void WorkspaceModel::addMaskComponent(const brisane::Uuid& layerID, MaskKind kind, brisane::MaskCombineMode mode)
{
    const brisane::Uuid layer = layerID;  // the caller's may live in the recipe this changes
    if (!maskKindAvailable(kind))
        return;
    if (state_->activeJobID && !checkNotAwaitingFilmBase({*state_->activeJobID}))
        return;
    if (state_->semanticMaskEditing)
        endSemanticMaskSession();
    if (kind == MaskKind::person || kind == MaskKind::object) {
        beginSemanticMaskSession(kind, SemanticMaskEditIntent{SemanticMaskEditIntent::AddComponent{layer, mode}});
        return;
    }
    if (kind == MaskKind::colorRange) {
        beginColorRangeSession(*this, layer, mode, false);
        return;
    }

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
    if (kind == MaskKind::linearGradient || kind == MaskKind::radialGradient || kind == MaskKind::brush)
        endRangeMaskSession();

    brisane::MaskComponent component = newMaskComponent(kind);
    component.mode = state_->jobs[index].recipe.maskLayers[layerAt].components.empty()
                         ? brisane::MaskCombineMode::add  // the first component of a layer always adds
                         : mode;
    const brisane::Uuid componentID = component.id;
    modifyJobs([&](FrameList& jobs) {
        jobs[index].recipe.maskLayers[layerAt].components.push_back(std::move(component));
    });

    if (kind == MaskKind::linearGradient) {
        setPendingLinearPlacement(LinearPlacement{layer, componentID, std::nullopt});
    } else if (kind == MaskKind::brush) {
        startBrushCanvasTool(layer, componentID);
        setActiveBrushComponentID(componentID);
        resetBrushIntensityForEmptyComponent(layer, componentID);
    }
    focusMaskLayer(layer, true);
    requestRender(false);
    refreshMaskOverlay();
    scheduleWorkspaceSave();
    if (kind == MaskKind::luminanceRange)
        openRangeMaskSession(*this, layer, componentID);
}

}  // namespace quessel
