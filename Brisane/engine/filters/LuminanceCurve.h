#pragma once

#include <memory>
#include <vector>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// The luminance tone curve: brightness changes through a curve while the ratios between the
// channels (the hue) are kept. `lut` holds the curve's sRGB-encoded output for evenly spaced
// sRGB-encoded luminance inputs, entry 0 for 0 and entry n − 1 (maximumIndex) for 1. Per pixel:
//   luminance = 0.2126 R + 0.7152 G + 0.0722 B;  clamped = clamp(luminance, 0, 1)
//   encoded = sRGB encoding of clamped;  position = encoded · maximumIndex
//   lower = floor(position), fraction = position − lower, upper = min(lower + 1, maximumIndex)
//   mapped = lut[lower] + (lut[upper] − lut[lower]) · fraction
//   target = sRGB decoding of mapped;  scale = target / max(clamped, 0.00001)
//   output = (R · scale, G · scale, B · scale, A)
// A black pixel stays black whatever the table; a luminance above 1 uses the last entry.
// Fewer than two entries return the input.
RenderImage luminanceCurve(const RenderImage& input, std::vector<float> lut);

}  // namespace brisane
