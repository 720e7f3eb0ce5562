/*
 * Stretches the tonal range linearly between two points, or bends it with a power curve, by
 * chaining colour matrix, clamp and gamma filters. The two steps share no state, but their order
 * matters: the stretch cuts everything above 1, which the midpoint step alone would keep.
 */
#include "Brisane/engine/stages/Levels.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/filters/ColorClamp.h"
#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/filters/GammaAdjust.h"

namespace brisane {

namespace {

constexpr double minimumRange = 0.01;
constexpr double maximumMidpointPower = 4;

}  // namespace

RenderImage applyBlackAndWhitePoints(const RenderImage& image, double blackPoint, double whitePoint)
{
    if (blackPoint == 0 && whitePoint == 1)
        return image;
    double range = whitePoint - blackPoint;
    if (range <= minimumRange)
        range = minimumRange;
    const float gain = float(1 / range);
    // Points 0.1 and 0.9 give gain 1.25 and bias −0.125, so 0.5 stays 0.5.
    const float bias = float(-blackPoint / range);
    ColorMatrix levels;
    levels.red = {gain, 0, 0, 0};
    levels.green = {0, gain, 0, 0};
    levels.blue = {0, 0, gain, 0};
    levels.bias = {bias, bias, bias, 0};
    return colorClamp(colorMatrix(image, levels), {0, 0, 0, 0}, {1, 1, 1, 1});
}

std::optional<double> midpointPower(double midpoint)
{
    if (midpoint == 1 || !std::isfinite(midpoint) || midpoint <= 0)
        return std::nullopt;
    return std::min(1 / midpoint, maximumMidpointPower);
}

RenderImage applyMidpoint(const RenderImage& image, double midpoint)
{
    const std::optional<double> power = midpointPower(midpoint);
    if (!power)
        return image;
    // Clamped before the power, since a negative base has no real result for a fractional
    // exponent.
    RenderImage positive = colorClamp(image, {0, 0, 0, 0}, {1e9f, 1e9f, 1e9f, 1});
    return gammaAdjust(positive, *power);
}

}  // namespace brisane
