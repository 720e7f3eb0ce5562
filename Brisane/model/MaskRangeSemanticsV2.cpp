/*
 * Scores a luminance or a colour against a list of sampled ranges and keeps the highest score, so
 * overlapping ranges do not add up. Each usable range is first widened or narrowed by the shared
 * expansions, then passed to the first-version membership functions, which do the feathering.
 * Nothing is kept between calls, and a value that is not finite scores 0.
 */
#include "Brisane/model/MaskRangeSemanticsV2.h"

#include <algorithm>
#include <cmath>

namespace brisane::MaskRangeSemanticsV2 {

namespace {

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

}  // namespace

MaskRangeSemantics::LuminanceBounds effectiveLuminanceBounds(const MaskLuminanceRangeContribution& contribution,
                                                             double lowExpansion, double highExpansion)
{
    const auto base = MaskRangeSemantics::canonicalLuminanceBounds(contribution.baseLower, contribution.baseUpper);
    const double middle = (base.lower + base.upper) / 2;
    // The midpoint stops the two bounds from crossing. For 0.4…0.6 with both expansions at -0.3,
    // the moved bounds 0.7 and 0.3 both become 0.5. Without the stop, the ordering step below
    // would swap them into 0.3…0.7, wider than the range that was to be narrowed.
    const double lower = std::min(base.lower - finiteOrZero(lowExpansion), middle);
    const double upper = std::max(base.upper + finiteOrZero(highExpansion), middle);
    return MaskRangeSemantics::canonicalLuminanceBounds(lower, upper);
}

double luminanceMembership(double luminance, const std::vector<MaskLuminanceRangeContribution>& contributions,
                           double lowExpansion, double highExpansion, double lowFeather, double highFeather)
{
    if (!std::isfinite(luminance))
        return 0;
    double result = 0;
    for (const MaskLuminanceRangeContribution& contribution : contributions) {
        // Tested on the raw bounds, because canonicalising turns a non-finite bound into 0 and
        // would make a real range out of it.
        if (!std::isfinite(contribution.baseLower) || !std::isfinite(contribution.baseUpper))
            continue;
        const auto bounds = effectiveLuminanceBounds(contribution, lowExpansion, highExpansion);
        // The bounds are canonical already, so the first-version rule uses them as they are.
        result = std::max(result, MaskRangeSemantics::luminanceMembership(luminance, bounds.lower, bounds.upper,
                                                                          lowFeather, highFeather));
        // Membership ends at 1, so further contributions cannot raise the maximum.
        if (result >= 1)
            return 1;
    }
    return result;
}

double colorMembership(double lightness, double a, double b,
                       const std::vector<MaskColorRangeContribution>& contributions, double expansion, double feather)
{
    if (!std::isfinite(lightness) || !std::isfinite(a) || !std::isfinite(b))
        return 0;
    double result = 0;
    for (const MaskColorRangeContribution& contribution : contributions) {
        if (!std::isfinite(contribution.baseRadius))
            continue;
        const double r = contribution.baseRadius + finiteOrZero(expansion);
        // A negative expansion can use up the whole radius: 4 with -6 gives -2, which counts as 0
        // and leaves the representatives with their feather.
        const double radius = (!std::isfinite(r) || r <= 0) ? 0 : r;
        // With a radius of 0 or more, the first-version rule is this contribution's rule: the
        // first eight finite representatives, everything at 300 or more, the capped feather.
        result = std::max(result, MaskRangeSemantics::colorMembership(lightness, a, b, contribution.representatives,
                                                                      radius, feather));
        if (result >= 1)
            return 1;
    }
    return result;
}

}  // namespace brisane::MaskRangeSemanticsV2
