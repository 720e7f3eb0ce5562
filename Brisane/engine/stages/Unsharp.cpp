/*
 * Sharpens an image with a radius scaled to the render, then blends the result back over the input
 * by luminosity.
 */
#include "Brisane/engine/stages/Unsharp.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/filters/BlendModes.h"
#include "Brisane/engine/filters/UnsharpMask.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane {

double unsharpBlurRadius(double unsharpRadius, double detailScale, const PixelRect& extent)
{
    if (std::isnan(unsharpRadius) || std::isnan(detailScale))
        return NAN;
    const double radius = std::max(detailScale, 0.01) * std::max(unsharpRadius, 0.1);
    // An empty or infinite extent offers no usable long side, so the cap is skipped.
    if (extent.isEmpty() || extent.isInfinite())
        return radius;
    // Detail scale 2 and radius 3 give 6; a 4 × 3 extent caps that at 4.
    return std::min(radius, double(std::max(extent.width, extent.height)));
}

RenderImage applyUnsharp(const RenderImage& image, const NegativeConversionRecipe& recipe, double detailScale)
{
    // Written as a negation so that a NaN amount also returns the input.
    if (!(recipe.unsharpAmount > 0))
        return image;
    const double radius = unsharpBlurRadius(recipe.unsharpRadius, detailScale, image.extent());
    RenderImage sharpened = unsharpMask(image, radius, recipe.unsharpAmount / 100);
    // Getting the same image back means no mask was built, so the blend is skipped.
    if (sharpened.isSameImage(image))
        return image;
    return luminosityBlendMode(sharpened, image).cropped(image.extent());
}

}  // namespace brisane
