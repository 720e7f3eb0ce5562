#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// The sRGB tone curves on straight colour, alpha kept; both are odd-extended to negative values
// and continue the power law above 1, so extended-range values survive a round trip.
//   linear → sRGB: 12.92 x for |x| ≤ 0.0031308, else 1.055 |x|^(1/2.4) − 0.055 (sign kept)
//   sRGB → linear: x / 12.92 for |x| ≤ 0.04045, else ((|x| + 0.055) / 1.055)^2.4 (sign kept)
RenderImage linearToSRGBToneCurve(const RenderImage& input);
RenderImage sRGBToneCurveToLinear(const RenderImage& input);

}  // namespace brisane
