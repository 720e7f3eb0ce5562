// Keeping the brush canvas tool on a brush component of its layer after every change of the
// active frame's recipe (edits, undo and redo, paste, reset, deletions, a film base applied).

#include <algorithm>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

namespace {

bool hasBrushComponent(const brisane::MaskLayer& layer, const brisane::Uuid& component)
{
    return std::ranges::any_of(layer.components, [&](const brisane::MaskComponent& candidate) {
        return candidate.id == component && candidate.kind == brisane::MaskKind::brush;
    });
}

}  // namespace

void WorkspaceModel::reconcileMaskCanvasTool()
{
    const std::optional<EditorMaskCanvasTool>& tool = state_->activeMaskCanvasTool;
    if (!tool || !tool->layerID)
        return;
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active) {
        endMaskEditingTools();  // the tool's layer belongs to no active frame
        return;
    }
    const auto& layers = active->recipe.maskLayers;
    const auto layer = std::ranges::find(layers, *tool->layerID, &brisane::MaskLayer::id);
    if (layer == layers.end()) {
        endMaskEditingTools();  // its layer is gone (the active frame changed, or the layer was removed)
        return;
    }
    const brisane::Uuid layerID = *tool->layerID;
    // The component last chosen as the brush's destination wins (an undo may bring it back).
    if (const std::optional<brisane::Uuid>& chosen = state_->activeBrushComponentID;
        chosen && hasBrushComponent(*layer, *chosen)) {
        if (tool->componentID != chosen)
            setActiveMaskCanvasTool(EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, layerID, *chosen});
        return;
    }
    if (tool->componentID && hasBrushComponent(*layer, *tool->componentID))
        return;
    if (!layer->components.empty() && layer->components.back().kind == brisane::MaskKind::brush) {
        setActiveMaskCanvasTool(
            EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, layerID, layer->components.back().id});
        return;
    }
    endMaskEditingTools();
}

}  // namespace quessel
