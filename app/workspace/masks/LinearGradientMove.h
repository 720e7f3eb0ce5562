#pragma once

// Moving a whole linear gradient component of the active frame: both of its ends written in one
// recipe update, through the same guarded road as the component setters.

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Uuid.h"

namespace quessel {

class WorkspaceModel;

// Writes `start` and `end` as the component's ends and commits the recipe with updateActiveRecipe
// (rendering at once only when the layer can change the image). Nothing is written, and the
// result is false, when a coordinate is not a finite number (the workspace writer refuses such a
// recipe) or there is no active frame, layer or component of those ids.
bool moveLinearGradient(WorkspaceModel& model, const brisane::Uuid& layer, const brisane::Uuid& component,
                        brisane::Point start, brisane::Point end);

}  // namespace quessel
