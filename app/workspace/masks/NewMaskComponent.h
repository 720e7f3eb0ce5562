#pragma once

// The component a mask kind starts with when the user adds it, as a new layer's first component
// or as a later one: the kind's defaults and the few fields each kind needs set.

#include "Brisane/model/MaskComponent.h"

namespace quessel {

// A new component (new id, mode add, not inverted) of the kind: a linear gradient with both
// handles on the image centre until it is placed; a luminance range under the third range
// semantics with no contribution yet, no expansion and range feathers of 0.05; a scene element
// with every class of its kind's table, in table order. Other kinds keep their defaults.
brisane::MaskComponent newMaskComponent(brisane::MaskKind kind);

}  // namespace quessel
