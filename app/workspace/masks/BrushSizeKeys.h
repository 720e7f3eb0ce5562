#pragma once

// The bracket keys with the mask tool: "[" and "]" step the mask brush's size, with Shift (or
// "{" and "}") its feather. The heal tool's step is stepBrushSize (adjustments/HealStrokes.h),
// which hands every other tool over to this.

namespace quessel {

class WorkspaceModel;

// With the mask tool and a brush target: the feather by 0.05 within 0…1, or the radius by 12 %
// (at least 1 point) within 4…60. True when the key was used; false, with nothing changed, for
// any other tool or without a brush target.
bool stepMaskBrushSize(WorkspaceModel& model, int direction, bool feather);

}  // namespace quessel
