#pragma once

// What the mask edit layer reads of the model, gathered for one build of its display list.
// Two reads have no model member yet and are derived here from the model's state as the mask
// editing actions define them: the brush target and the component a range session edits. When
// the model gains `activeBrushTarget` and `rangeMaskSessionComponent`, these call them instead.

#include "Brisane/platform/Rect.h"
#include "app/masking/MaskEditScene.h"

namespace brisane {
struct MaskComponent;
struct MaskLayer;
}  // namespace brisane

namespace quessel {

class WorkspaceModel;

// The selected layer of the active frame, or none.
const brisane::MaskLayer* selectedMaskLayer(const WorkspaceModel& model);
// Width over height of the active frame's source preview; 1 without one.
double activeSourceAspect(const WorkspaceModel& model);
// The brush paints a brush component of the selected layer of the active frame.
bool hasMaskBrushTarget(const WorkspaceModel& model);
// The component the open range session edits, in the active frame, of the session's kind and in
// the contribution semantics; none otherwise.
const brisane::MaskComponent* rangeSessionComponent(const WorkspaceModel& model);
// No overlay while a range session creates its layer or its component has no sample yet.
bool maskOverlayHidden(const WorkspaceModel& model);

MaskEditSceneInputs maskEditSceneInputs(const WorkspaceModel& model, const brisane::Rect& rect, double textScale);

}  // namespace quessel
