// Where the brush paints, derived afresh from the model on every read: the brush canvas tool's
// layer and component, while that layer is the selected one and the component is still a brush
// component of the active frame. Paint and Erase are that component's add and subtract.

#include <algorithm>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

namespace {

const brisane::MaskComponent* brushComponent(const brisane::NegativeConversionJob& frame, const brisane::Uuid& layer,
                                             const brisane::Uuid& component)
{
    const auto& layers = frame.recipe.maskLayers;
    const auto foundLayer = std::ranges::find(layers, layer, &brisane::MaskLayer::id);
    if (foundLayer == layers.end())
        return nullptr;
    const auto found = std::ranges::find_if(foundLayer->components, [&](const brisane::MaskComponent& candidate) {
        return candidate.id == component && candidate.kind == brisane::MaskKind::brush;
    });
    return found == foundLayer->components.end() ? nullptr : &*found;
}

}  // namespace

std::optional<WorkspaceModel::BrushTarget> WorkspaceModel::activeBrushTarget() const
{
    const std::optional<EditorMaskCanvasTool>& tool = state_->activeMaskCanvasTool;
    if (!tool || !tool->layerID || !tool->componentID || tool->layerID != state_->selectedMaskLayerID)
        return std::nullopt;
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active || !brushComponent(*active, *tool->layerID, *tool->componentID))
        return std::nullopt;
    return BrushTarget{*tool->layerID, *tool->componentID};
}

std::optional<brisane::MaskCombineMode> WorkspaceModel::brushPaintMode() const
{
    const std::optional<BrushTarget> target = activeBrushTarget();
    if (!target)
        return std::nullopt;
    const brisane::MaskComponent* component = brushComponent(*activeJob(), target->layerID, target->componentID);
    if (component->mode == brisane::MaskCombineMode::intersect)
        return std::nullopt;
    return component->mode;
}

bool WorkspaceModel::isBrushCanvasTool(const brisane::Uuid& layer, const brisane::Uuid& component) const
{
    return state_->activeMaskCanvasTool == EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, layer, component};
}

bool WorkspaceModel::isBrushActive(const brisane::Uuid& layer) const
{
    const std::optional<BrushTarget> target = activeBrushTarget();
    return target && target->layerID == layer;
}

}  // namespace quessel
