#include "Brisane/engine/GlobalAdjustmentStages.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "Brisane/engine/ColorRunFolding.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/dehaze/ChainDehaze.h"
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

// The image the dehaze works on as made from the image the colour stages start from (steps 8
// to 15), so that it can be made again from a kept copy of that start.
struct ColourStartedImage {
    RenderImage start;
    std::function<RenderImage(const RenderImage& start)> madeFrom;
};

// Step 16: the frame's dehaze. Its evidence is looked up under the frame's key (with the analysis
// the source was converted under, when the image is made from the source) and, on a miss,
// measured and stored. The image is kept in memory first, so a miss measures the pixels the
// rest of the chain then reads instead of rendering steps 1 to 15 twice. When it is made from
// the source and not found kept, it is made from the colour stages' start kept by the memo
// (DehazeInputMemo::colourStart) where there is one: a drag of exposure then converts the source
// no more.
RenderImage dehaze(CoreImageConversionEngine& engine, const RenderImage& image, const NegativeConversionRecipe& recipe,
                   const GlobalAdjustmentContext& context, const std::optional<SourceConversion>& madeFromSource,
                   const ColourStartedImage& started, const CancellationToken& cancellation)
{
    const double scale = context.detailScale;
    if (!DehazeSemantics::supports(recipe.dehazeAlgorithmVersion) || !std::isfinite(recipe.dehaze) || recipe.dehaze == 0
        || !std::isfinite(scale) || scale <= 0)
        return image;
    const std::optional<NegativeAutoAnalysis> analysis = madeFromSource ? madeFromSource->analysis : std::nullopt;
    ChainDehaze request{recipe.dehaze, recipe.dehazeAlgorithmVersion, scale, context.frameRect,
                        frameDehazeEvidenceKey(recipe, context.sourceIdentity, context.componentMasks, scale, analysis),
                        std::nullopt, {}};
    if (madeFromSource) {
        request.inputKey = DehazeInputKey{*request.evidenceKey, madeFromSource->analysis, context.frameRect};
        request.keep = [&] {
            const DehazeInputKey startKey{frameColourStartKey(*request.evidenceKey), madeFromSource->analysis,
                                          context.frameRect};
            const RenderImage start = engine.dehazeInputMemo().colourStart(
                startKey, started.start.extent(), [&] { return DehazeEvaluator::keptImage(started.start, cancellation); });
            return DehazeEvaluator::keptImage(start.isNull() ? image : started.madeFrom(start), cancellation);
        };
    }
    return applyChainDehaze(engine, image, request, cancellation);
}

RenderImage presence(const RenderImage& image, const NegativeConversionRecipe& recipe, double detailScale)
{
    return applyPresence(image, recipe.texture, recipe.clarity, recipe.presenceAlgorithmVersion, detailScale,
                         PresenceSemantics::selectedTexture(), PresenceSemantics::selectedClarity());
}

// Steps 8 to 13: the stages that map each pixel's own colour, from exposure to the tone curve,
// built as the chain defines them (foldedColorRun turns them into one lookup).
RenderImage colourStages(const RenderImage& input, const NegativeConversionRecipe& recipe, bool colour,
                         const CancellationToken& cancellation)
{
    RenderImage image = applyExposure(input, recipe.exposure);
    image = applyVibrance(image, recipe.vibrance);
    image = applyContrastAndSaturation(image, recipe.contrast, recipe.saturation);
    if (colour) {
        image = applyTemperatureAndTint(image, recipe.temperature, recipe.tint);
        image = applyChannelBalance(image, recipe.redBalance, recipe.greenBalance, recipe.blueBalance);
    }
    checkCancellation(cancellation);
    image = applyMonochromeMixer(image, recipe);
    checkCancellation(cancellation);
    return applyToneCurve(image, recipe.toneCurve);
}

}  // namespace

RenderImage applyGlobalAdjustments(CoreImageConversionEngine& engine, const RenderImage& input,
                                   const NegativeConversionRecipe& recipe, const GlobalAdjustmentContext& context,
                                   const CancellationToken& cancellation,
                                   const std::optional<SourceConversion>& madeFromSource)
{
    const bool colour = context.filmType != FilmType::blackAndWhite;
    // Calibration, levels and the midpoint stay out of the table: levels can be steeper than
    // any lattice resolves (a range of 1 %), and their clamp keeps the table's input in range.
    RenderImage start = applyCalibration(input, recipe);
    start = applyBlackAndWhitePoints(start, recipe.blackPoint, recipe.whitePoint);
    start = applyMidpoint(start, recipe.midpoint);
    auto madeFrom = [&](const RenderImage& from) {
        RenderImage image = foldedColorRun(from, colourStages(from, recipe, colour, cancellation),
                                           ColorTableKey::ofFrame(ColorTableKey::Run::frameTone, recipe, colour));
        checkCancellation(cancellation);
        return presence(image, recipe, context.detailScale);
    };
    RenderImage image = madeFrom(start);
    checkCancellation(cancellation);
    image = dehaze(engine, image, recipe, context, madeFromSource, ColourStartedImage{start, madeFrom}, cancellation);
    checkCancellation(cancellation);
    // The grading cube alone is worth a table: it is looked up on encoded values, the table on
    // a square root.
    image = foldedColorRun(image, applyColorGrading(image, recipe),
                           ColorTableKey::ofFrame(ColorTableKey::Run::frameGrading, recipe, colour), 1);
    checkCancellation(cancellation);
    image = applyUnsharp(image, recipe, context.detailScale);
    checkCancellation(cancellation);
    return image;
}

}  // namespace brisane
