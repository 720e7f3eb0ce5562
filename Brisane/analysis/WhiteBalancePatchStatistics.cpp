/*
 * Reduces the pixels of a small patch to one representative colour, or throws the reason why it
 * cannot. Geometry comes first, then the read-back, then tests that move from pixel counts to
 * medians to chroma. Their order decides which error is reported and keeps the later arithmetic
 * defined.
 */
#include "Brisane/analysis/WhiteBalancePatchStatistics.h"

#include <cmath>

#include "Brisane/analysis/MeasurementPatch.h"
#include "Brisane/engine/EngineNumerics.h"
#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/model/WhiteBalanceError.h"
#include "Brisane/model/WhiteBalanceSemantics.h"

namespace brisane {

WhiteBalancePatchMeasurement performWhiteBalancePatchMeasurement(const RenderContext& context, const RenderImage& image,
                                                                 double x, double y)
{
    using namespace WhiteBalanceSemantics;
    using Case = WhiteBalanceError::Case;
    const std::optional<MeasurementPatch> patch = measurementPatch(image.extent(), x, y);
    if (!patch)
        throw WhiteBalanceError(Case::insufficientSupport);
    const PatchPixels pixels = readPatchPixels(context, image, *patch, clippedChannelLevel);

    // The empty case is tested first so that the division never sees a zero count. With the limit
    // at 0.02, 2 clipped pixels of 100 pass and 3 do not.
    if (pixels.inBoundsPixelCount < 1
        || double(pixels.clippedPixelCount) / double(pixels.inBoundsPixelCount) > maximumClippedFraction)
        throw WhiteBalanceError(Case::clipped);
    // Rounded up: a disk of 149 expected pixels gives 89.4 at a fraction of 0.6, so 90 valid ones
    // are needed.
    const double neededShare = std::ceil(double(patch->expectedPixelCount) * minimumSupportFraction);
    if (pixels.validPixelCount() < minimumValidPixels || double(pixels.validPixelCount()) < neededShare)
        throw WhiteBalanceError(Case::insufficientSupport);

    // Each channel has its own median, so the triple need not be the colour of any single pixel.
    const double red = median(pixels.red), green = median(pixels.green), blue = median(pixels.blue);
    // Must precede the luminance test, because a NaN compares false there and would slip through.
    if (!std::isfinite(red) || !std::isfinite(green) || !std::isfinite(blue))
        throw WhiteBalanceError(Case::nonFinite);
    const double luminance = red * 0.2126 + green * 0.7152 + blue * 0.0722;
    if (luminance < minimumLinearLuminance)
        throw WhiteBalanceError(Case::tooDark);
    const std::array<double, 3> lab = labFromLinearRGB(red, green, blue);
    const double chroma = std::hypot(lab[1], lab[2]);
    if (!std::isfinite(chroma))
        throw WhiteBalanceError(Case::nonFinite);
    if (chroma > maximumSampleChroma)
        throw WhiteBalanceError(Case::tooSaturated);

    WhiteBalancePatchMeasurement m;
    m.sourceX = x;
    m.sourceY = y;
    m.radiusPixels = patch->radius;
    m.expectedPixelCount = patch->expectedPixelCount;
    m.inBoundsPixelCount = pixels.inBoundsPixelCount;
    m.validPixelCount = pixels.validPixelCount();
    m.clippedPixelCount = pixels.clippedPixelCount;
    m.clippedFraction = double(pixels.clippedPixelCount) / double(pixels.inBoundsPixelCount);
    m.linearLuminance = luminance;
    m.sampleChroma = chroma;
    m.rgb = WhiteBalanceRGB{red, green, blue};
    // No correction has been applied yet, so the error to be reduced is the sample's full chroma.
    m.neutralError = chroma;
    return m;
}

}  // namespace brisane
