// Choosing a mask layer (the click on a layer row, or the brush choosing its layer): what
// works on other layers ends, the overlay shows, the mask tool is entered, and a layer with one
// person component reopens the People chooser for it.

#include <algorithm>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

void WorkspaceModel::selectMaskLayer(const brisane::Uuid& layer)
{
    if (state_->semanticMaskEditing)
        endSemanticMaskSession();
    if (!state_->pendingLinearPlacement || state_->pendingLinearPlacement->layerID != layer)
        setPendingLinearPlacement(std::nullopt);  // a placement of this layer survives
    endRangeMaskSessionUnlessLayer(layer);
    const bool selectionChanges = state_->selectedMaskLayerID != layer;
    setSelectedMaskLayerID(layer);  // not checked against the frame's layers; a change refreshes the overlay
    if (!state_->maskOverlayVisible)
        setMaskOverlayVisible(true);  // its reaction refreshes the overlay
    else if (!selectionChanges)
        refreshMaskOverlay();
    if (state_->activeTool != Tool::mask)
        setActiveTool(Tool::mask);
    if (const std::optional<brisane::Uuid> person = singlePersonComponentID(layer))
        beginSemanticMaskSession(brisane::MaskKind::person, SemanticMaskEditIntent{SemanticMaskEditIntent::Update{layer, *person}});
}

std::optional<brisane::Uuid> WorkspaceModel::singlePersonComponentID(const brisane::Uuid& layerID) const
{
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active)
        return std::nullopt;
    const auto& layers = active->recipe.maskLayers;
    const auto layer = std::ranges::find(layers, layerID, &brisane::MaskLayer::id);
    if (layer == layers.end())
        return std::nullopt;
    std::optional<brisane::Uuid> person;
    for (const brisane::MaskComponent& component : layer->components) {
        if (component.kind != brisane::MaskKind::person)
            continue;
        if (person)
            return std::nullopt;  // more than one: no single component to reopen
        person = component.id;
    }
    return person;
}

}  // namespace quessel
