#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// Unsharp mask: out = in + intensity · (in − blur(in)) on the premultiplied colour channels,
// alpha kept, where blur is the Gaussian blur of `radius` clamped to the extent (edge pixels
// repeated, so the border is not darkened). The extent is the input's. A non-finite intensity
// or an intensity of 0 returns the input.
RenderImage unsharpMask(const RenderImage& input, double radius, double intensity);

}  // namespace brisane
