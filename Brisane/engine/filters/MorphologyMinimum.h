#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Disc minimum (erosion): each component of the output pixel is the smallest value of that
// component over the input pixels at offsets (dx, dy) with dx² + dy² ≤ radius². The extent is the
// input's. Edge policy: transparent outside the input's extent (zero pulls the border down);
// callers clamp the input to its extent first to repeat the edge. A radius below 1 (or not
// finite) returns the input. Minima are exact, so results never depend on banding.
RenderImage morphologyMinimum(const RenderImage& input, double radius);

}  // namespace brisane
