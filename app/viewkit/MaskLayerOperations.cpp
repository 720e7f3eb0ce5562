/*
 * Thin functions that let the masking views act on the model without calling it directly. Most
 * pass their arguments straight on; the rest answer a question about the model, choose a
 * component's title or bracket a slider drag. No state is held here, so what an operation does
 * with an unknown layer is up to the model.
 */
#include "app/viewkit/MaskLayerOperations.h"

#include "Brisane/model/MaskComponent.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/masks/PersonAndObjectChoices.h"
#include "app/workspace/masks/RangeMaskSession.h"

namespace quessel {

void addMaskLayer(WorkspaceModel& model, brisane::MaskKind kind)
{
    model.addMaskLayer(kind);
}

// Goes straight to the model with no question asked here; a view that wants confirmation must ask
// before calling.
void clearAllMasks(WorkspaceModel& model)
{
    model.removeAllMaskLayers();
}

std::optional<std::string> maskKindUnavailableMessage(const WorkspaceModel& model, brisane::MaskKind kind)
{
    return model.maskKindUnavailableMessage(kind);
}

// Compares only the layer's id; with no active brush target the answer is false for every layer.
bool isBrushActiveOn(const WorkspaceModel& model, const brisane::Uuid& layer)
{
    const auto target = model.activeBrushTarget();
    return target && target->layerID == layer;
}

void setMaskLayerEnabled(WorkspaceModel& model, const brisane::Uuid& layer, bool enabled)
{
    model.setMaskLayerEnabled(layer, enabled);
}

void toggleBrushRefine(WorkspaceModel& model, const brisane::Uuid& layer)
{
    model.toggleBrushRefine(layer);
}

void toggleMaskLayerInverted(WorkspaceModel& model, const brisane::Uuid& layer)
{
    model.toggleMaskLayerInverted(layer);
}

void duplicateMaskLayer(WorkspaceModel& model, const brisane::Uuid& layer, bool inverting)
{
    model.duplicateMaskLayer(layer, inverting);
}

void resetMaskLayerAdjustments(WorkspaceModel& model, const brisane::Uuid& layer)
{
    model.resetMaskLayerAdjustments(layer);
}

void renameMaskLayer(WorkspaceModel& model, const brisane::Uuid& layer, const std::string& name)
{
    model.renameMaskLayer(layer, name);
}

void addMaskComponent(WorkspaceModel& model, const brisane::Uuid& layer, brisane::MaskKind kind,
                      brisane::MaskCombineMode mode)
{
    model.addMaskComponent(layer, kind, mode);
}

std::string componentTitle(const WorkspaceModel& model, const brisane::MaskComponent& component)
{
    // The people title needs the model as well as the component, unlike the display name, which
    // depends on the kind alone.
    if (component.kind == brisane::MaskKind::person)
        return peopleComponentTitle(model, component);
    return std::string(brisane::displayName(component.kind));
}

// Call it with true when the drag starts and with false when it ends; a start without its end
// leaves the gesture open as far as this function goes.
void rangeSliderEditingChanged(WorkspaceModel& model, bool editing)
{
    if (editing) {
        beginRangeMaskSliderGesture(model);
        return;
    }
    model.setRangeMaskSliderGesture(std::nullopt);
    model.setLastRecipeEditDate(std::nullopt);
}

}  // namespace quessel
