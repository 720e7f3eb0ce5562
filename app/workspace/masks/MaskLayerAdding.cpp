// Adding a mask layer from the add menu: a new layer of the kind at the end of the active
// frame's list, selected with the overlay on and the mask tool active. People, objects and
// colour ranges open the session that makes their layer once the user has chosen.

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/masks/NewMaskComponent.h"
#include "app/workspace/masks/RangeMaskSession.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

using brisane::MaskKind;

void WorkspaceModel::addMaskLayer(MaskKind kind)
{
    if (!maskKindAvailable(kind))
        return;
    if (state_->activeJobID && !checkNotAwaitingFilmBase({*state_->activeJobID}))
        return;
    if (state_->semanticMaskEditing)
        endSemanticMaskSession();
    if (kind == MaskKind::person || kind == MaskKind::object) {
        beginSemanticMaskSession(kind, SemanticMaskEditIntent{SemanticMaskEditIntent::CreateLayer{}});
        return;
    }
    if (kind == MaskKind::colorRange) {
        beginColorRangeSession(*this, std::nullopt, brisane::MaskCombineMode::add, true);
        return;
    }

    const std::optional<brisane::Uuid> frame = state_->activeJobID;
    const std::optional<std::size_t> index = frame ? jobIndex(*frame) : std::nullopt;
    if (!index || !checkNotAwaitingFilmBase({*frame}))
        return;
    setLastRecipeEditDate(std::nullopt);
    commitEdit({*frame});
    if (kind == MaskKind::linearGradient || kind == MaskKind::radialGradient || kind == MaskKind::brush)
        endRangeMaskSession();

    brisane::MaskLayer layer{std::string(brisane::displayName(kind))};
    layer.components.push_back(newMaskComponent(kind));
    const brisane::Uuid layerID = layer.id;
    const brisane::Uuid componentID = layer.components.front().id;
    modifyJobs([&](FrameList& jobs) { jobs[*index].recipe.maskLayers.push_back(std::move(layer)); });

    if (kind == MaskKind::linearGradient) {
        setPendingLinearPlacement(LinearPlacement{layerID, componentID, std::nullopt});
        endBrushTool();
    } else {
        setPendingLinearPlacement(std::nullopt);
        if (kind == MaskKind::brush) {
            startBrushCanvasTool(layerID, componentID);
            setActiveBrushComponentID(componentID);
            resetBrushIntensityForEmptyComponent(layerID, componentID);
        } else {
            endBrushTool();
        }
    }
    markJobAdjusted(*index);
    focusMaskLayer(layerID, true);
    requestRender(false);
    refreshMaskOverlay();
    scheduleWorkspaceSave();
    if (kind == MaskKind::luminanceRange)
        openRangeMaskSession(*this, layerID, componentID);
}

}  // namespace quessel
