/*
 * Computes how far a luminance or colour belongs to a range, as a weight from 0 to 1. Both
 * memberships give 1 inside the range and fall to 0 across the feather along the same smooth
 * curve. A value that is not finite gets 0.
 */
#include "Brisane/model/MaskRangeSemantics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisane::MaskRangeSemantics {

namespace {

// Infinity gives 0 and not 1, because the finiteness test comes before the clamp.
double clampedUnit(double value)
{
    return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
}

bool isValidFeather(double feather)
{
    return std::isfinite(feather) && feather > 0;
}

// s(u) = u²(3 − 2u) on u clamped to 0…1.
double softStep(double u)
{
    const double t = std::clamp(u, 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

}  // namespace

// Accepts the bounds in either order: 0.8 and 0.3 give the range 0.3…0.8.
LuminanceBounds canonicalLuminanceBounds(double lower, double upper)
{
    const double a = clampedUnit(lower);
    const double b = clampedUnit(upper);
    return {std::min(a, b), std::max(a, b)};
}

// The moved bound stops at the fixed one and does not swap with it: a lower bound of 0.7 against
// an upper of 0.6 gives 0.6.
double movingLower(double lower, double fixedUpper)
{
    return std::min(clampedUnit(lower), clampedUnit(fixedUpper));
}

double movingUpper(double upper, double fixedLower)
{
    return std::max(clampedUnit(upper), clampedUnit(fixedLower));
}

double luminanceMembership(double luminance, double lower, double upper, double lowFeather, double highFeather)
{
    if (!std::isfinite(luminance))
        return 0;
    const LuminanceBounds bounds = canonicalLuminanceBounds(lower, upper);
    // Not clamped like the bounds, so 1.2 lies above a range that ends at 1.
    const double x = luminance;
    if (x >= bounds.lower && x <= bounds.upper)
        return 1;
    // With an upper bound of 0.6 and a feather of 0.2, x = 0.65 is a quarter of the way out and
    // gets about 0.84.
    if (x > bounds.upper) {
        // Without a valid high feather the upper edge is hard.
        if (isValidFeather(highFeather) && x < bounds.upper + highFeather)
            return 1 - softStep((x - bounds.upper) / highFeather);
        return 0;
    }
    const double lf = isValidFeather(lowFeather) ? lowFeather : 0;
    if (lf > 0 && x > bounds.lower - lf)
        return softStep((x - (bounds.lower - lf)) / lf);
    return 0;
}

double colorMembership(double lightness, double a, double b, const std::vector<MaskColorSample>& samples,
                       double tolerance, double feather)
{
    if (!std::isfinite(lightness) || !std::isfinite(a) || !std::isfinite(b))
        return 0;
    // The limit counts places in the list, so a skipped non-finite sample still uses one up.
    const std::size_t considered = std::min(samples.size(), std::size_t(maximumColorSamples));
    bool anyFinite = false;
    double distance = std::numeric_limits<double>::max();
    for (std::size_t i = 0; i < considered; ++i) {
        const MaskColorSample& sample = samples[i];
        if (!sample.isFinite())
            continue;
        anyFinite = true;
        const double dl = lightness - sample.lightness;
        const double da = a - sample.a;
        const double db = b - sample.b;
        distance = std::min(distance, std::sqrt(dl * dl + da * da + db * db));
    }
    // Tested before the tolerance, so that a range without usable samples selects nothing even at
    // the maximum tolerance.
    if (!anyFinite)
        return 0;
    const double radius = isValidFeather(tolerance) ? tolerance : 0;
    if (radius >= maximumColorTolerance)
        return 1;
    if (distance <= radius)
        return 1;
    if (!isValidFeather(feather))
        return 0;
    const double width = std::min(feather, maximumColorFeather);
    if (distance >= radius + width)
        return 0;
    // Halfway through the feather, at radius + width / 2, the weight is 0.5.
    return 1 - softStep((distance - radius) / width);
}

}  // namespace brisane::MaskRangeSemantics
