#include "Brisane/engine/GlobalAdjustmentStages.h"

#include "Brisane/engine/stages/BasicAdjustments.h"
#include "Brisane/engine/stages/Calibration.h"
#include "Brisane/engine/stages/ColorGrading.h"
#include "Brisane/engine/stages/Levels.h"
#include "Brisane/engine/stages/MonochromeMixer.h"
#include "Brisane/engine/stages/Presence.h"
#include "Brisane/engine/stages/ToneCurve.h"
#include "Brisane/engine/stages/Unsharp.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/model/PresenceSemantics.h"

namespace brisane {

namespace {

void checkCancellation(const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
}

// Dehaze is not built yet: the step passes the image through, in its place in the order.
RenderImage dehaze(CoreImageConversionEngine&, const RenderImage& image, const NegativeConversionRecipe&,
                   const GlobalAdjustmentContext&)
{
    return image;
}

RenderImage presence(const RenderImage& image, const NegativeConversionRecipe& recipe, double detailScale)
{
    return applyPresence(image, recipe.texture, recipe.clarity, recipe.presenceAlgorithmVersion, detailScale,
                         PresenceSemantics::selectedTexture(), PresenceSemantics::selectedClarity());
}

}  // namespace

RenderImage applyGlobalAdjustments(CoreImageConversionEngine& engine, const RenderImage& input,
                                   const NegativeConversionRecipe& recipe, const GlobalAdjustmentContext& context,
                                   const CancellationToken& cancellation)
{
    const bool colour = context.filmType != FilmType::blackAndWhite;
    RenderImage image = applyCalibration(input, recipe);
    image = applyBlackAndWhitePoints(image, recipe.blackPoint, recipe.whitePoint);
    image = applyMidpoint(image, recipe.midpoint);
    image = applyExposure(image, recipe.exposure);
    image = applyVibrance(image, recipe.vibrance);
    image = applyContrastAndSaturation(image, recipe.contrast, recipe.saturation);
    if (colour) {
        image = applyTemperatureAndTint(image, recipe.temperature, recipe.tint);
        image = applyChannelBalance(image, recipe.redBalance, recipe.greenBalance, recipe.blueBalance);
    }
    checkCancellation(cancellation);
    image = applyMonochromeMixer(image, recipe);
    checkCancellation(cancellation);
    image = applyToneCurve(image, recipe.toneCurve);
    checkCancellation(cancellation);
    image = presence(image, recipe, context.detailScale);
    checkCancellation(cancellation);
    image = dehaze(engine, image, recipe, context);
    checkCancellation(cancellation);
    image = applyColorGrading(image, recipe);
    checkCancellation(cancellation);
    image = applyUnsharp(image, recipe, context.detailScale);
    checkCancellation(cancellation);
    return image;
}

}  // namespace brisane
