/*
 * Offers two independent helpers for white balance: one sends a single colour through the
 * temperature-and-tint stage, the other merges several patch measurements into one. The first
 * reports unusable numbers by returning nothing, the second by throwing, so callers have to handle
 * both ways.
 */
#include "Brisane/engine/WhiteBalanceHelpers.h"

#include <cmath>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineNumerics.h"
#include "Brisane/engine/filters/TemperatureAndTint.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/model/WhiteBalanceError.h"

namespace brisane {

std::optional<std::array<double, 3>> applyTemperatureAndTint(const CoreImageConversionEngine& engine, double red,
                                                             double green, double blue, double temperature, double tint)
{
    for (double v : {red, green, blue, temperature, tint})
        if (!std::isfinite(v))
            return std::nullopt;
    if (temperature == 0 && tint == 0)
        return std::array<double, 3>{red, green, blue};
    // Alpha 1 makes premultiplied and straight colour the same, so the rendered pixel can be read
    // without dividing.
    RenderImage pixel = constantColor(Rgba{float(red), float(green), float(blue), 1}).cropped(PixelRect{0, 0, 1, 1});
    RenderImage adjusted = temperatureAndTint(pixel, WhitePoint{6500, 0}, temperatureAndTintTarget(temperature, tint));
    PixelBuffer out = engine.whiteBalanceContext().render(adjusted, PixelRect{0, 0, 1, 1});
    const float* p = out.pixel(0, 0);
    std::array<double, 3> result{p[0], p[1], p[2]};
    // Checked again because the stage works in floats, where finite inputs can still overflow.
    for (double v : result)
        if (!std::isfinite(v))
            return std::nullopt;
    return result;
}

WhiteBalancePatchMeasurement automaticWhiteBalanceCandidates(const std::vector<WhiteBalancePatchMeasurement>& measurements)
{
    using Case = WhiteBalanceError::Case;
    if (measurements.size() < 3)
        throw WhiteBalanceError(Case::noReliableAutomaticEvidence);
    // Every patch weighs the same in the means, however many pixels it holds.
    const double n = double(measurements.size());
    double r = 0, g = 0, b = 0, x = 0, y = 0;
    WhiteBalancePatchMeasurement result;
    for (const auto& m : measurements) {
        r += m.rgb.red;
        g += m.rgb.green;
        b += m.rgb.blue;
        x += m.sourceX;
        y += m.sourceY;
        result.expectedPixelCount += m.expectedPixelCount;
        result.inBoundsPixelCount += m.inBoundsPixelCount;
        result.validPixelCount += m.validPixelCount;
        result.clippedPixelCount += m.clippedPixelCount;
    }
    r /= n;
    g /= n;
    b /= n;
    // Has to come before the limits below: comparisons with NaN are false, so a NaN would pass
    // both.
    if (!std::isfinite(r) || !std::isfinite(g) || !std::isfinite(b))
        throw WhiteBalanceError(Case::nonFinite);
    auto lab = labFromLinearRGB(r, g, b);
    // This is the chroma of the mean colour, not the mean of the chromas, so opposite casts in
    // different patches can cancel out.
    double chroma = std::hypot(lab[1], lab[2]);
    double luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    if (!std::isfinite(luminance) || !std::isfinite(chroma))
        throw WhiteBalanceError(Case::nonFinite);
    if (luminance < 0.01)
        throw WhiteBalanceError(Case::tooDark);
    if (chroma > 45)
        throw WhiteBalanceError(Case::tooSaturated);
    result.sourceX = x / n;
    result.sourceY = y / n;
    result.radiusPixels = measurements.front().radiusPixels;
    // Pooled over all patches: 5 clipped of 100 + 100 + 50 in bounds gives 0.02. The test avoids
    // dividing zero by zero.
    result.clippedFraction = result.inBoundsPixelCount < 1
        ? 0.0
        : double(result.clippedPixelCount) / double(result.inBoundsPixelCount);
    result.linearLuminance = luminance;
    result.sampleChroma = chroma;
    result.rgb = {r, g, b};
    result.neutralError = chroma;
    return result;
}

}  // namespace brisane
