#pragma once

#include <functional>
#include <optional>
#include <string>

#include "Brisane/platform/Rect.h"

namespace quessel {

class WorkspaceModel;

// An edit the crop overlay reports: its frame normalised to the displayed (turned, mirrored and
// straightened) picture, and the straighten angle in degrees.
using CropEdit = std::function<void(const brisane::Rect& displayFrame, double angleDegrees)>;

// The crop overlay's edit callback. It keeps the active frame's quarter turn and mirroring as
// they are now (the overlay is built anew when they change), maps each reported frame back to
// source orientation with them and commits it with the angle as reported. It always commits a
// rectangle; clamping, the film-base guard, undo coalescing, rendering and saving are the
// model's.
CropEdit cropEditRelay(WorkspaceModel& model);

// The crop tool's hint.
inline constexpr const char* cropToolHint = "Drag corners to crop, or drag outside the box to straighten";
inline constexpr const char* cropAngleReadoutHelp = "Straighten angle. Reset returns to 0°.";
// The angle readout beside the hint: the active frame's straighten angle clamped to ±45 with one
// decimal and a degree sign ("-3.5°"), the same in every locale; none when the clamped angle is
// exactly 0 or there is no active frame.
std::optional<std::string> cropAngleReadout(const WorkspaceModel& model);

}  // namespace quessel
