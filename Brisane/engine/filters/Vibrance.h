#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Vibrance, defined for this engine (the platform gives no formula): a saturation change that
// acts most on weak colours and leaves strong ones nearly alone. On straight linear colour:
//   Y = 0.2126 r + 0.7152 g + 0.0722 b;  M = max(r, g, b);  m = min(r, g, b)
//   s = (M − m) / M, clamped to 0…1 (0 when M ≤ 0): the colour's saturation
//   k = max(1 + amount · (1 − s), 0)
//   c' = Y + (c − Y) · k for each channel; alpha kept.
// Grey (r = g = b, so c − Y = 0) is unchanged for any amount, luma is kept, a fully saturated
// colour (s = 1: one channel at 0) is unchanged, and amount 0 is the identity. amount is −1…1 in the chain
// (vibrance / 100); a non-finite amount leaves the image unchanged.
RenderImage vibrance(const RenderImage& input, double amount);

}  // namespace brisane
