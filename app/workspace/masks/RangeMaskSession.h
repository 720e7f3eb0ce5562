#pragma once

// The range-mask session: opening one on a new or an existing colour or luminance range, what
// the canvas and the panel read of it (its component, the sample markers, the hint, whether its
// target can be read), the mapping of a displayed box to the source, removing and clearing
// sampled contributions, and the range-slider drag that is one undo step. Free functions over
// the model's public members; nothing of the session is saved. Reconciling the session after
// undo, paste and the like is the model's reconcileRangeMaskSession.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/MaskCombineMode.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

// Opens a session whose first sample creates a colour range component of `layer` (of a new
// layer when `createsLayer`); nothing without an active colour-negative frame, or without the
// layer unless the session creates one.
void beginColorRangeSession(WorkspaceModel& model, const std::optional<brisane::Uuid>& layer,
                            brisane::MaskCombineMode mode, bool createsLayer);
// Opens a session on an existing colour or luminance range component of the active frame; a
// range of a version this build cannot read opens with the error message.
void openRangeMaskSession(WorkspaceModel& model, const brisane::Uuid& layer, const brisane::Uuid& component);

// The component the session edits, only in the contribution semantics (versions 2 and 3).
std::optional<brisane::MaskComponent> rangeMaskSessionComponent(const WorkspaceModel& model);
// The session component's box and point samples, in contribution order.
std::vector<RangeMaskSourceRegionMarker> rangeMaskRegionMarkers(const WorkspaceModel& model);
std::vector<RangeMaskSourcePointMarker> rangeMaskPointMarkers(const WorkspaceModel& model);
// The line the canvas shows while a session is open; none without one.
std::optional<std::string> rangeSamplingHint(const WorkspaceModel& model);
// A sample of a session is being measured.
bool isRangeMaskSampling(const WorkspaceModel& model);
// None: the session has no target in the active frame; true: its component carries a range
// version this build cannot read.
std::optional<bool> rangeMaskSessionUnreadable(const WorkspaceModel& model);
// Whether the session's component in the frame at `frameIndex` carries such a version (false
// when the session names no component or the frame has none).
bool rangeMaskTargetUnreadable(const WorkspaceModel& model, const WorkspaceModel::RangeMaskEditingSession& session,
                               std::size_t frameIndex);
// Keeps a second-version component, upgrades a first-version one to the second; any other
// version sets the session's error message and answers false.
bool prepareRangeComponentForEditing(WorkspaceModel& model, brisane::MaskComponent& component);
// A box on the displayed, cropped image (unit coordinates, origin top left) as the bounding box
// of its four corners in the source; none without a display geometry.
std::optional<brisane::Rect> sourceRectForDisplayedRect(const WorkspaceModel& model, const brisane::Rect& displayed);

// Each its own undo step; a frame waiting for its film base is refused with its notice.
void removeRangeContribution(WorkspaceModel& model, const brisane::Uuid& layer, const brisane::Uuid& component,
                             const brisane::Uuid& contribution);
void clearRangeContributions(WorkspaceModel& model, const brisane::Uuid& layer, const brisane::Uuid& component);
// A range slider's drag starts: the whole drag is one undo step. The panel ends it by clearing
// rangeMaskSliderGesture and lastRecipeEditDate.
void beginRangeMaskSliderGesture(WorkspaceModel& model);

}  // namespace quessel
