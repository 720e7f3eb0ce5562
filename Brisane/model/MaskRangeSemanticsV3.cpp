/*
 * Turns linear luminance into normalised CIE lightness and scores a lightness against sampled
 * ranges.
 */
#include "Brisane/model/MaskRangeSemanticsV3.h"

#include <algorithm>
#include <cmath>

#include "Brisane/model/MaskRangeSemanticsV2.h"

namespace brisane::MaskRangeSemanticsV3 {

double luminanceMembership(double lightness, const std::vector<MaskLuminanceRangeContribution>& contributions,
                           double lowExpansion, double highExpansion, double lowFeather, double highFeather)
{
    return MaskRangeSemanticsV2::luminanceMembership(lightness, contributions, lowExpansion, highExpansion,
                                                     lowFeather, highFeather);
}

double normalizedLightness(double linearLuminance)
{
    if (!std::isfinite(linearLuminance))
        return 0;
    const double y = std::clamp(linearLuminance, 0.0, 1.0);
    // CIE L*: cube root above ε = 216/24389, the linear segment κ = 24389/27 below it.
    constexpr double epsilon = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    // The branches meet at epsilon, where both give f = 6/29, so the curve has no step. A
    // luminance of 0.18 gives f ≈ 0.565 and a result of about 0.495.
    const double f = y > epsilon ? std::cbrt(y) : (y * kappa + 16) / 116;
    return std::clamp((116 * f - 16) / 100, 0.0, 1.0);
}

}  // namespace brisane::MaskRangeSemanticsV3
