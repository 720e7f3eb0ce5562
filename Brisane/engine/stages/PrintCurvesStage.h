#pragma once

#include <array>
#include <optional>
#include <vector>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/model/QSConversionProfile.h"

namespace brisane {

// The print curves: normalised density to linear positive, per channel, in linear Display P3.
// The density is taken as an sRGB-encoded print value, lifted by the channel's exponent, its
// lowest 12 % cut off, and linearised.
RenderImage applyPrintCurves(const RenderImage& image, std::optional<double> redGamma, std::optional<double> greenGamma,
                             std::optional<double> blueGamma, QSConversionProfile profile);

// The 1024 × (red, green, blue) samples of the curves.
std::vector<float> printCurveSamples(const std::array<std::optional<double>, 3>& gammaOverrides,
                                     QSConversionProfile profile);

}  // namespace brisane
