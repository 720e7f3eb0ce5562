#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Gaussian blur with standard deviation `radius` pixels (the platform's blur radius), every
// component of the premultiplied pixels. The kernel is sampled at whole-pixel offsets k,
// |k| ≤ h = ceil(3 · radius), weights exp(−k² / (2 radius²)) normalised to sum 1, applied
// separably (rows, then columns) in a fixed order, so a pixel's value never depends on the band
// or region it was computed in.
// Edge policy: transparent outside the input's extent (pixels beyond the edge count as zero),
// and the result spreads h pixels beyond it. Callers wanting the edge repeated clamp the input
// to its extent first and crop the result (the chain's "blur clamped to extent").
// A radius that is not positive and finite, or too small to reach a neighbour (h = 0), returns
// the input. Cost grows with the radius (2h + 1 taps per pass).
RenderImage gaussianBlur(const RenderImage& input, double radius);

// The blur clamped to the extent: the input clamped to its extent, blurred, cropped back to the
// input's extent.
RenderImage gaussianBlurClampedToExtent(const RenderImage& input, double radius);

}  // namespace brisane
