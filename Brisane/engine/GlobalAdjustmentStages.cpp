#include "Brisane/engine/GlobalAdjustmentStages.h"

#include "Brisane/io/CancellationError.h"

namespace brisane {

namespace {

void checkCancellation(const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
}

// Each step takes the current image and returns the next; the neutral values of its recipe
// fields leave it out of the graph. Until the adjustment stages exist every step is the
// identity.
RenderImage calibration(const RenderImage& image, const NegativeConversionRecipe&) { return image; }
RenderImage blackAndWhitePoints(const RenderImage& image, const NegativeConversionRecipe&) { return image; }
RenderImage midpoint(const RenderImage& image, const NegativeConversionRecipe&) { return image; }
RenderImage exposure(const RenderImage& image, const NegativeConversionRecipe&) { return image; }
RenderImage vibrance(const RenderImage& image, const NegativeConversionRecipe&) { return image; }
RenderImage contrastAndSaturation(const RenderImage& image, const NegativeConversionRecipe&) { return image; }
RenderImage temperatureAndTint(const RenderImage& image, const NegativeConversionRecipe&) { return image; }
RenderImage channelBalance(const RenderImage& image, const NegativeConversionRecipe&) { return image; }
RenderImage monochromeMixer(const RenderImage& image, const NegativeConversionRecipe&) { return image; }
RenderImage toneCurve(const RenderImage& image, const NegativeConversionRecipe&) { return image; }
RenderImage presence(const RenderImage& image, const NegativeConversionRecipe&, double) { return image; }
RenderImage dehaze(CoreImageConversionEngine&, const RenderImage& image, const NegativeConversionRecipe&,
                   const GlobalAdjustmentContext&)
{
    return image;
}
RenderImage colorGrading(const RenderImage& image, const NegativeConversionRecipe&) { return image; }
RenderImage unsharpMask(const RenderImage& image, const NegativeConversionRecipe&, double) { return image; }

}  // namespace

RenderImage applyGlobalAdjustments(CoreImageConversionEngine& engine, const RenderImage& input,
                                   const NegativeConversionRecipe& recipe, const GlobalAdjustmentContext& context,
                                   const CancellationToken& cancellation)
{
    const bool colour = context.filmType != FilmType::blackAndWhite;
    RenderImage image = calibration(input, recipe);
    image = blackAndWhitePoints(image, recipe);
    image = midpoint(image, recipe);
    image = exposure(image, recipe);
    image = vibrance(image, recipe);
    image = contrastAndSaturation(image, recipe);
    if (colour)
        image = temperatureAndTint(image, recipe);
    if (colour)
        image = channelBalance(image, recipe);
    checkCancellation(cancellation);
    image = monochromeMixer(image, recipe);
    checkCancellation(cancellation);
    image = toneCurve(image, recipe);
    checkCancellation(cancellation);
    image = presence(image, recipe, context.detailScale);
    checkCancellation(cancellation);
    image = dehaze(engine, image, recipe, context);
    checkCancellation(cancellation);
    image = colorGrading(image, recipe);
    checkCancellation(cancellation);
    image = unsharpMask(image, recipe, context.detailScale);
    checkCancellation(cancellation);
    return image;
}

}  // namespace brisane
