#pragma once

#include <array>
#include <optional>
#include <vector>

#include "Brisane/model/WhiteBalancePatchMeasurement.h"

namespace brisane {

class CoreImageConversionEngine;

// One linear sRGB colour through the temperature-and-tint stage, rendered as one pixel through
// the engine's white-balance context with neutral (6500, 0) and target (6500 − 25 · temperature,
// −1.5 · tint), the mapping of the render chain. Nothing when any input or output is not
// finite; temperature and tint both 0 return the colour as it is, without rendering.
std::optional<std::array<double, 3>> applyTemperatureAndTint(const CoreImageConversionEngine& engine, double red,
                                                             double green, double blue, double temperature, double tint);

// The average evidence of several white-balance patches. Throws WhiteBalanceError, checked in
// this order: fewer than 3 measurements (noReliableAutomaticEvidence); a non-finite mean, or a
// non-finite luminance or chroma of the means (nonFinite); luminance 0.2126 R + 0.7152 G +
// 0.0722 B below 0.01 (tooDark); chroma hypot(a*, b*) above 45 (tooSaturated). The result: mean
// position, the first radius, summed counts, clipped / in-bounds (0 below 1 in-bounds pixel),
// the luminance, the chroma (also as neutral error) and the mean colour.
WhiteBalancePatchMeasurement automaticWhiteBalanceCandidates(const std::vector<WhiteBalancePatchMeasurement>& measurements);

}  // namespace brisane
