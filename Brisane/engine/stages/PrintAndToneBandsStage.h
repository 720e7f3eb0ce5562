#pragma once

#include <vector>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/engine/stages/DensityEndpoints.h"
#include "Brisane/engine/stages/ToneBandAmounts.h"

namespace brisane {

// Print curve and tone bands in one lookup, per channel, in linear Display P3, for the neutral
// profile after pre-saturation (the density already normalised). Only the gamma overrides of
// the points are read; the profile is not looked at.
RenderImage applyPrintAndToneBands(const RenderImage& image, const DensityEndpoints& points,
                                   const ToneBandAmounts& amounts);

// The 1024 × (red, green, blue) samples of the curves.
std::vector<float> printAndToneBandSamples(const DensityEndpoints& points, const ToneBandAmounts& amounts);

// The print value of normalised density D with exponent p and the tone bands on it (centres
// 0.05, 0.28, 0.72, 0.95, all with distance factor 4), linearised: shared with the fused
// density curve.
double printedToneBandValue(double density, double exponent, const ToneBandAmounts& amounts);

}  // namespace brisane
