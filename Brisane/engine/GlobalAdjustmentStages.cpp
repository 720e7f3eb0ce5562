#include "Brisane/engine/GlobalAdjustmentStages.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/dehaze/DehazeEvaluator.h"
#include "Brisane/engine/stages/BasicAdjustments.h"
#include "Brisane/engine/stages/Calibration.h"
#include "Brisane/engine/stages/ColorGrading.h"
#include "Brisane/engine/stages/Levels.h"
#include "Brisane/engine/stages/MonochromeMixer.h"
#include "Brisane/engine/stages/Presence.h"
#include "Brisane/engine/stages/ToneCurve.h"
#include "Brisane/engine/stages/Unsharp.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/model/DehazeSemantics.h"
#include "Brisane/model/PresenceSemantics.h"

namespace brisane {

namespace {

void checkCancellation(const CancellationToken& cancellation)
{
    if (cancellation.isCancelled())
        throw CancellationError();
}

// Step 16: the frame's dehaze. Its evidence is looked up under the frame's key and, on a miss,
// measured and stored. The image is kept in memory first, so a miss measures the pixels the
// rest of the chain then reads instead of rendering steps 1 to 15 twice.
RenderImage dehaze(CoreImageConversionEngine& engine, const RenderImage& image, const NegativeConversionRecipe& recipe,
                   const GlobalAdjustmentContext& context, const CancellationToken& cancellation)
{
    const double scale = context.detailScale;
    if (!DehazeSemantics::supports(recipe.dehazeAlgorithmVersion) || !std::isfinite(recipe.dehaze) || recipe.dehaze == 0
        || !std::isfinite(scale) || scale <= 0)
        return image;
    const DehazeEvidenceCacheKey key =
        frameDehazeEvidenceKey(recipe, context.sourceIdentity, context.componentMasks, scale);
    const RenderImage kept = DehazeEvaluator::keptImage(image, cancellation);
    std::optional<DehazeEvidence> evidence = engine.cachedDehazeEvidence(key);
    if (!evidence) {
        evidence = DehazeEvaluator::airlightEvidence(kept, scale, cancellation);
        engine.storeDehazeEvidence(key, *evidence);
    }
    return DehazeEvaluator::apply(kept, std::clamp(recipe.dehaze, -100.0, 100.0), recipe.dehazeAlgorithmVersion, &*evidence,
                                  scale, context.frameRect, cancellation);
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
    image = dehaze(engine, image, recipe, context, cancellation);
    checkCancellation(cancellation);
    image = applyColorGrading(image, recipe);
    checkCancellation(cancellation);
    image = applyUnsharp(image, recipe, context.detailScale);
    checkCancellation(cancellation);
    return image;
}

}  // namespace brisane
