#pragma once

#include <string_view>
#include <vector>

#include "Brisane/model/MaskLuminanceRangeContribution.h"

namespace brisane {

// The third range-mask semantics: luminance contributions in normalised lightness (L*/100).
// Colour contributions stored under it are not interpreted by this version (they are kept raw).
namespace MaskRangeSemanticsV3 {

inline constexpr std::string_view version = "range-mask-contribution-union-lstar-d65-v3";

inline constexpr double sampledLightnessHalfWidth = 0.05;
inline constexpr double sampledLightnessFeather = 0.05;
inline constexpr double regionLightnessLowerPercentile = 0.25;
inline constexpr double regionLightnessUpperPercentile = 0.75;

// The second version's union rule, applied to normalised lightness.
double luminanceMembership(double lightness, const std::vector<MaskLuminanceRangeContribution>& contributions,
                           double lowExpansion, double highExpansion, double lowFeather, double highFeather);

// CIE L*/100 of a linear luminance (white 1), in 0…1; a non-finite luminance gives 0.
double normalizedLightness(double linearLuminance);

}  // namespace MaskRangeSemanticsV3
}  // namespace brisane
