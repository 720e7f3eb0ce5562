/*
 * Sharpens by adding back a scaled difference between each pixel and its blurred copy.
 */
#include "Brisane/engine/filters/UnsharpMask.h"

#include <cmath>

#include "Brisane/engine/filters/GaussianBlur.h"
#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

RenderImage unsharpMask(const RenderImage& input, double radius, double intensity)
{
    if (input.isNull() || !std::isfinite(intensity) || intensity == 0)
        return input;
    RenderImage blurred = gaussianBlurClampedToExtent(input, radius);
    // The blur handed the input back, so every difference would be 0.
    if (blurred.isSameImage(input))
        return input;
    const float k = float(intensity);
    // With k = 2, 0.6 over a blurred 0.5 becomes 0.8; the sum is not clamped.
    return combinePixels(input, blurred, input.extent(), [k](Rgba p, Rgba b) {
        return Rgba{p.r + k * (p.r - b.r), p.g + k * (p.g - b.g), p.b + k * (p.b - b.b), p.a};
    });
}

}  // namespace brisane
