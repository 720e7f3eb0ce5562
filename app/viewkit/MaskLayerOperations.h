#pragma once

// The masking views' calls of the model's mask-layer operations, in one place: the add menus,
// Clear All Masks, the sky notice's message, a row's buttons and layer menu, a component's title
// and the range sliders' drag bracket.

#include <optional>
#include <string>

#include "Brisane/model/MaskCombineMode.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/platform/Uuid.h"

namespace brisane {
struct MaskComponent;
}  // namespace brisane

namespace quessel {

class WorkspaceModel;

void addMaskLayer(WorkspaceModel& model, brisane::MaskKind kind);
void clearAllMasks(WorkspaceModel& model);
std::optional<std::string> maskKindUnavailableMessage(const WorkspaceModel& model, brisane::MaskKind kind);
// The brush paints on the layer.
bool isBrushActiveOn(const WorkspaceModel& model, const brisane::Uuid& layer);
void setMaskLayerEnabled(WorkspaceModel& model, const brisane::Uuid& layer, bool enabled);
void toggleBrushRefine(WorkspaceModel& model, const brisane::Uuid& layer);
void toggleMaskLayerInverted(WorkspaceModel& model, const brisane::Uuid& layer);
void duplicateMaskLayer(WorkspaceModel& model, const brisane::Uuid& layer, bool inverting);
void resetMaskLayerAdjustments(WorkspaceModel& model, const brisane::Uuid& layer);
void renameMaskLayer(WorkspaceModel& model, const brisane::Uuid& layer, const std::string& name);
void addMaskComponent(WorkspaceModel& model, const brisane::Uuid& layer, brisane::MaskKind kind,
                      brisane::MaskCombineMode mode);
// The title of a component's header: the people title for a person component, else the kind's
// name.
std::string componentTitle(const WorkspaceModel& model, const brisane::MaskComponent& component);
// A range slider's drag: its start begins the model's range-slider gesture, so that the drag is
// one undo step; its end clears the gesture and the last edit's date, so that the next edit
// opens a step of its own.
void rangeSliderEditingChanged(WorkspaceModel& model, bool editing);

}  // namespace quessel
