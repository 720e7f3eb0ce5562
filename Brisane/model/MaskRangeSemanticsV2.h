#pragma once

#include <string_view>
#include <vector>

#include "Brisane/model/MaskColorRangeContribution.h"
#include "Brisane/model/MaskLuminanceRangeContribution.h"
#include "Brisane/model/MaskRangeSemantics.h"

namespace brisane {

// The second range-mask semantics: a range is the union of its sampled contributions, luminance
// contributions in linear luminance, colour contributions in L*a*b* (D65) of linear sRGB.
namespace MaskRangeSemanticsV2 {

inline constexpr std::string_view version = "range-mask-contribution-union-linear-srgb-lab-d65-v2";

inline constexpr double pointColorRadiusPercentile = 0.9;
inline constexpr double pointColorRadiusMargin = 1.15;
inline constexpr double minimumPointColorRadius = 4;
inline constexpr double maximumPointColorRadius = 36;
inline constexpr double initialColorFeather = 2;

// The contribution's canonical bounds moved outwards by the expansions (a non-finite expansion
// counts as 0). A negative expansion narrows the range, but never past its midpoint.
MaskRangeSemantics::LuminanceBounds effectiveLuminanceBounds(const MaskLuminanceRangeContribution& contribution,
                                                             double lowExpansion, double highExpansion);

// The largest membership over the contributions (each by the first-version luminance rule on its
// effective bounds); contributions with a non-finite bound are skipped; none gives 0.
double luminanceMembership(double luminance, const std::vector<MaskLuminanceRangeContribution>& contributions,
                           double lowExpansion, double highExpansion, double lowFeather, double highFeather);

// The largest membership over the contributions, each a first-version colour range of its
// representatives with the radius baseRadius + expansion (at least 0).
double colorMembership(double lightness, double a, double b,
                       const std::vector<MaskColorRangeContribution>& contributions, double expansion,
                       double feather);

}  // namespace MaskRangeSemanticsV2
}  // namespace brisane
