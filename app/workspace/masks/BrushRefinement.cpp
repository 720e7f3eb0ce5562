// Refine with Brush, the action of a layer row, and the paint switch of a brush component's row.

#include <algorithm>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

namespace {

const brisane::MaskLayer* findLayer(const brisane::NegativeConversionJob* frame, const brisane::Uuid& layer)
{
    if (!frame)
        return nullptr;
    const auto& layers = frame->recipe.maskLayers;
    const auto found = std::ranges::find(layers, layer, &brisane::MaskLayer::id);
    return found == layers.end() ? nullptr : &*found;
}

}  // namespace

void WorkspaceModel::toggleBrushOnComponent(const brisane::Uuid& layer, const brisane::Uuid& component)
{
    if (activeBrushTarget() == BrushTarget{layer, component})
        endMaskEditingTools();
    else
        activateBrushComponent(layer, component);
}

void WorkspaceModel::toggleBrushRefine(const brisane::Uuid& layer)
{
    if (!findLayer(activeJob(), layer))
        return;
    if (state_->selectedMaskLayerID != layer) {
        selectMaskLayer(layer);  // the first click only selects; the brush waits for the next
        return;
    }
    if (isBrushActive(layer))
        endMaskEditingTools();
    else
        beginBrushRefinement(layer);
}

void WorkspaceModel::beginBrushRefinement(const brisane::Uuid& layer)
{
    const brisane::MaskLayer* found = findLayer(activeJob(), layer);
    if (!found || found->components.empty() || !maskKindAvailable(brisane::MaskKind::brush))
        return;
    const brisane::MaskComponent& last = found->components.back();
    if (last.kind == brisane::MaskKind::brush && last.brushStrokes.empty())
        activateBrushComponent(layer, last.id);  // the empty trailing brush is reused
    else
        addMaskComponent(layer, brisane::MaskKind::brush, brisane::MaskCombineMode::add);
}

}  // namespace quessel
