#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/AffineTransform.h"

namespace brisane {

// The image moved by an affine transform of its coordinates (y up, so a positive rotation turns
// counter-clockwise): output pixel p (centre) shows the input at T⁻¹(p), interpolated bilinearly
// between the four nearest input pixel centres; transparent outside the input's extent, so
// edges are anti-aliased against transparency. A translation by whole pixels copies exactly.
// The extent is the integral bounding box of the transformed extent (edges within 1e−6 of a
// whole number snapped to it; infinite stays infinite).
// A transform that cannot be inverted or has non-finite numbers returns the input.
RenderImage transformed(const RenderImage& input, const AffineTransform& transform);

}  // namespace brisane
