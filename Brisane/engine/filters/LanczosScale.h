#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Lanczos-3 scaling by `scale` in both directions (aspect ratio 1), every component of the
// premultiplied pixels. Output pixel X (centre X + 0.5) samples the input at the continuous
// index position p = (X + 0.5) / scale − 0.5. The kernel L(x) = sinc(x) · sinc(x / 3) for |x| < 3
// (sinc(x) = sin(πx) / (πx), sinc(0) = 1) is widened by 1 / scale when shrinking, so it always
// averages every input pixel under the output pixel instead of aliasing:
//   w_i = L((i − p) · min(scale, 1)) for input pixels i within 3 / min(scale, 1) of p,
// normalised to sum 1, applied separably (rows, then columns) in a fixed order.
// The extent is the input's scaled by `scale`, made integral (an infinite input stays infinite).
// Edge policy: `transparent` outside the input's extent, or `clampToExtent`: the input's edge
// pixels repeated outward (the same pixels as scaling `input.clampedToExtent()`, whose extent,
// infinite, the result has too). A scale that is not positive and finite, or exactly 1,
// returns the input (clamped to its extent with `clampToExtent`).
// The input is read a few rows at a time as the output needs them: a run of point stages
// before the scaling is never held whole.
enum class LanczosEdge { transparent, clampToExtent };
RenderImage lanczosScale(const RenderImage& input, double scale, LanczosEdge edge = LanczosEdge::transparent);

}  // namespace brisane
