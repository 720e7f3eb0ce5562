#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Posterize, defined for this engine (the platform names the levels, not the mapping): each
// straight colour channel, clamped to 0…1 (NaN to 0), goes to the nearest of `levels` evenly
// spaced values 0, 1/(levels − 1), …, 1, halves going up: c' = floor(c (levels − 1) + 0.5) /
// (levels − 1). Alpha is kept. Two levels make a threshold at 0.5 (0.5 itself becomes 1, which
// is why the mask hardening shifts its input down a hair first). Fewer than 2 levels count as 2.
RenderImage colorPosterize(const RenderImage& input, int levels);

}  // namespace brisane
