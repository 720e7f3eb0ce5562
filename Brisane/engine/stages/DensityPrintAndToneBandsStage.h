#pragma once

#include <vector>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/engine/stages/DensityEndpoints.h"
#include "Brisane/engine/stages/ToneBandAmounts.h"

namespace brisane {

// Density, print curve and tone bands in one lookup, per channel, in linear Display P3: the
// density curves followed by the print and tone-band curve, sampled once. The conversion of
// every neutral colour negative without pre-saturation and of every black-and-white negative.
RenderImage applyDensityPrintAndToneBands(const RenderImage& image, const DensityEndpoints& points,
                                          const ToneBandAmounts& amounts);

// The 1024 × (red, green, blue) samples of the curves.
std::vector<float> densityPrintAndToneBandSamples(const DensityEndpoints& points, const ToneBandAmounts& amounts);

}  // namespace brisane
