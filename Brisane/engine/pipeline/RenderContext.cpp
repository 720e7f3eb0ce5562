/*
 * Forwards render requests to the free functions of the pipeline and turns images into bitmaps,
 * choosing between a direct sRGB byte path and a colour-matched general path. No call reads the
 * stored options.
 */
#include "Brisane/engine/pipeline/RenderContext.h"

#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/pipeline/BitmapOutput.h"

namespace brisane {

PixelBuffer RenderContext::render(const RenderImage& image, const PixelRect& region, const std::atomic<bool>* cancelled) const
{
    RenderSettings settings;
    settings.cancelled = cancelled;
    return brisane::render(image, region, settings);
}

void RenderContext::renderBands(const RenderImage& image, const PixelRect& region, const BandConsumer& consume) const
{
    // Default settings: no cancel flag is passed, so this call runs to its end.
    brisane::renderBands(image, region, RenderSettings{}, consume);
}

Image RenderContext::createBitmap(const RenderImage& image, const PixelRect& region, PixelDepth depth,
                                  const ColorSpace& colorSpace, const std::atomic<bool>* cancelled) const
{
    // Checking the name here is what allows it to be dereferenced below.
    if (image.isNull() || region.isEmpty() || region.isInfinite() || !colorSpace.name())
        return {};
    RenderSettings settings;
    settings.cancelled = cancelled;
    if (depth == PixelDepth::uint8 && *colorSpace.name() == NamedColorSpace::sRGB)
        return renderedSrgbByteBitmap(image, region, colorSpace, settings);  // previews and JPEG exports
    // Matching is added as a further stage of the image, so it is computed during the bitmap's
    // render.
    RenderImage matched = colorMatchedFromWorkingSpace(image, *colorSpace.name());
    return renderedBitmap(matched, region, depth, colorSpace, settings);
}

}  // namespace brisane
