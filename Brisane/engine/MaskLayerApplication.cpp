/*
 * Builds the render graph for a recipe's local layers and blends each adjusted result over the
 * image through its mask. applyMaskLayers walks the layers in order, carrying one current image
 * forward: it gets a layer's mask, prepares the dehaze keys, has applyLayerAdjustments build the
 * adjusted image, then blends. Within a layer, the stages that map a pixel's own colour are first
 * built as ordinary steps and then folded into table lookups, split only where presence or dehaze
 * comes between them. Steps that change nothing hand back the same image, and the code relies on
 * that identity to choose the folding and to skip blends.
 */
#include "Brisane/engine/MaskLayerApplication.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "Brisane/engine/ColorRunFolding.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/dehaze/ChainDehaze.h"
#include "Brisane/engine/filters/BlendModes.h"
#include "Brisane/engine/stages/BasicAdjustments.h"
#include "Brisane/engine/stages/ColorGrading.h"
#include "Brisane/engine/stages/Levels.h"
#include "Brisane/engine/stages/Presence.h"
#include "Brisane/engine/stages/ToneBandsStage.h"
#include "Brisane/engine/stages/ToneCurve.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/model/DehazeSemantics.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/PresenceSemantics.h"

namespace brisane {

namespace {

// The highlights band of a layer: the identity stage's wider band on a positive source, the
// narrower one after the density stages.
constexpr double identityHighlightsCentre = 0.87;
constexpr double identityHighlightsHalfWidth = 0.35;
constexpr double densityHighlightsCentre = 0.95;
constexpr double densityHighlightsHalfWidth = 0.25;

// Gathers ids from disabled layers and from layers without adjustments too, so switching a layer
// off does not drop its brushes from what the engine is told to retain. The set merges repeated
// ids.
std::set<Uuid> brushComponentIds(const NegativeConversionRecipe& recipe)
{
    std::set<Uuid> ids;
    for (const MaskLayer& layer : recipe.maskLayers)
        for (const MaskComponent& component : layer.components)
            if (component.kind == MaskKind::brush)
                ids.insert(component.id);
    return ids;
}

// A layer without components is turned away here because it would have no mask to blend through.
// The tests need no rendering, so a layer that fails costs neither a mask nor a graph.
bool applies(const MaskLayer& layer)
{
    return layer.enabled && layer.hasAdjustments() && !layer.components.empty();
}

ToneBandAmounts toneBands(const MaskLayer& layer)
{
    return ToneBandAmounts{layer.shadows, layer.darks, layer.lights, layer.highlights};
}

RenderImage layerToneBands(const RenderImage& image, const MaskLayer& layer, bool identityStage)
{
    // Centre and half width switch together: the identity stage gives 0.87 with 0.35, any other
    // stage 0.95 with 0.25.
    return applyToneBands(image, toneBands(layer), ToneBandSpace::linearSRGB,
                          identityStage ? identityHighlightsCentre : densityHighlightsCentre,
                          identityStage ? identityHighlightsHalfWidth : densityHighlightsHalfWidth);
}

// The one gate for a layer's dehaze, asked when the keys are made, when the folding is chosen and
// when the dehaze is applied. These answers must agree, or a layer could be folded as one run and
// lose its dehaze. Negative amounts pass; zero, NaN and infinite ones do not, nor does a detail
// scale of 0 or below.
bool dehazes(const MaskLayer& layer, const LayerAdjustmentSettings& settings)
{
    return DehazeSemantics::supports(settings.dehazeAlgorithmVersion) && std::isfinite(layer.dehaze)
        && layer.dehaze != 0 && std::isfinite(settings.detailScale) && settings.detailScale > 0;
}

// The layer's dehaze on the image after its presence stage: the pixels are kept in memory so
// the evidence (on a miss) and the dehaze read the same render.
RenderImage layerDehaze(CoreImageConversionEngine& engine, const RenderImage& image, const MaskLayer& layer,
                        const LayerAdjustmentSettings& settings, const CancellationToken& cancellation)
{
    // Returns the very same image, so the isSameImage test in applyMaskLayers can still recognise
    // a layer that changed nothing.
    if (!dehazes(layer, settings))
        return image;
    return applyChainDehaze(engine, image,
                            ChainDehaze{layer.dehaze, settings.dehazeAlgorithmVersion, settings.detailScale,
                                        settings.frameRect, settings.dehazeEvidenceKey, settings.dehazeInputKey, {}},
                            cancellation);
}

// The layer's stages that map each pixel's own colour, from exposure to the tone curve, built
// as the chain defines them (foldedColorRun turns them into one lookup).
RenderImage colourStages(const RenderImage& input, const MaskLayer& layer, bool colour, bool identityStage)
{
    RenderImage image = applyExposure(input, layer.exposure);
    image = layerToneBands(image, layer, identityStage);
    if (colour)
        image = applyVibrance(image, layer.vibrance);
    // Outside the colour condition, so black-and-white film keeps its contrast and saturation
    // between the colour-only steps it skips.
    image = applyContrastAndSaturation(image, layer.contrast, layer.saturation);
    if (colour) {
        image = applyTemperatureAndTint(image, layer.temperature, layer.tint);
        image = applyChannelBalance(image, layer.redBalance, layer.greenBalance, layer.blueBalance);
    }
    return applyToneCurve(image, layer.toneCurve);
}

RenderImage presence(const RenderImage& image, const MaskLayer& layer, const LayerAdjustmentSettings& settings)
{
    return applyPresence(image, layer.texture, layer.clarity, settings.presenceAlgorithmVersion, settings.detailScale,
                         PresenceSemantics::selectedTexture(), PresenceSemantics::selectedClarity());
}

}  // namespace

RenderImage applyLayerAdjustments(CoreImageConversionEngine& engine, const RenderImage& input, const MaskLayer& layer,
                                  const LayerAdjustmentSettings& settings, const CancellationToken& cancellation)
{
    using Run = ColorTableKey::Run;
    const bool colour = settings.filmType != FilmType::blackAndWhite;
    const bool grades = colour && !ColorGradingWheels::of(layer).isNeutral();
    // The film and stage flags belong to the key because the same layer values build different
    // stages under them: a table made for colour film would be wrong for black-and-white.
    auto key = [&](Run run) { return ColorTableKey::ofLayer(run, layer, colour, settings.identityStage); };
    // Levels and the midpoint stay out of the tables (see applyGlobalAdjustments).
    const RenderImage levelled = applyMidpoint(applyBlackAndWhitePoints(input, layer.blackPoint, layer.whitePoint),
                                               layer.midpoint);
    const RenderImage toned = colourStages(levelled, layer, colour, settings.identityStage);
    const RenderImage textured = presence(toned, layer, settings);
    // A table can stand only for stages that look at a pixel's own colour, so one lookup covers
    // the whole layer only when presence returned its input and no dehaze follows. With texture,
    // clarity and dehaze all at 0, for instance, exposure through grading becomes a single run
    // from `levelled` to `graded`.
    if (textured.isSameImage(toned) && !dehazes(layer, settings)) {
        // Nothing between the tone curve and the grading: the layer is one run of colour stages.
        const RenderImage graded = colour ? applyLayerColorGrading(toned, layer) : toned;
        return foldedColorRun(levelled, graded, key(Run::layerWhole), grades ? 1 : 2);
    }
    // Presence is built again here, on the folded image; `textured` above sits on the unfolded
    // stages and served only for the test.
    RenderImage image = presence(foldedColorRun(levelled, toned, key(Run::layerTone)), layer, settings);
    image = layerDehaze(engine, image, layer, settings, cancellation);
    // Grading starts from the image after presence and dehaze, so it needs a run and a key of its
    // own.
    if (colour)
        image = foldedColorRun(image, applyLayerColorGrading(image, layer), key(Run::layerGrading), 1);
    return image;
}

RenderImage applyMaskLayers(CoreImageConversionEngine& engine, const RenderImage& image,
                            const NegativeConversionRecipe& recipe, const MaskLayerContext& context,
                            const CancellationToken& cancellation, const std::optional<SourceConversion>& madeFromSource)
{
    // Comes before the early return so that a recipe without layers still reaches the engine, with
    // an empty set of ids to retain.
    engine.retainBrushRasters(brushComponentIds(recipe));
    if (recipe.maskLayers.empty())
        return image;

    // Static so that the reference below stays valid when the context gives no bitmaps; a null
    // pointer then reads as an empty collection.
    static const ComponentMaskBitmaps noComponentMasks;
    const ComponentMaskBitmaps& componentMasks = context.componentMasks ? *context.componentMasks : noComponentMasks;
    LayerAdjustmentSettings settings{recipe.conversionStage == ConversionStage::identity, context.filmType,
                                     recipe.presenceAlgorithmVersion, recipe.dehazeAlgorithmVersion,
                                     context.detailScale, context.frameRect, std::nullopt, std::nullopt};
    RenderImage current = image;
    // The index counts skipped layers as well, since it goes into the evidence key as the layer's
    // position in the recipe: if only the first and third layers apply, their keys carry 0 and 2.
    for (std::size_t j = 0; j < recipe.maskLayers.size(); ++j) {
        const MaskLayer& layer = recipe.maskLayers[j];
        if (!applies(layer))
            continue;
        if (cancellation.isCancelled())
            throw CancellationError();
        const RenderImage mask = engine.composeLayerMask(layer, current, image, componentMasks, image.extent());
        if (mask.isNull())
            continue;
        // The settings are shared by the whole loop, so both keys are cleared first; otherwise a
        // layer could carry the keys of the one before it.
        settings.dehazeEvidenceKey.reset();
        settings.dehazeInputKey.reset();
        if (dehazes(layer, settings)) {
            settings.dehazeEvidenceKey = layerDehazeEvidenceKey(
                recipe, int(j), context.sourceIdentity, context.componentMaskIdentities, context.detailScale,
                madeFromSource ? madeFromSource->analysis : std::nullopt);
            // Without a source conversion the input key stays empty, as nothing then names how the
            // layer's input was made.
            if (madeFromSource)
                settings.dehazeInputKey = DehazeInputKey{*settings.dehazeEvidenceKey, madeFromSource->analysis,
                                                         context.frameRect};
        }
        const RenderImage adjusted = applyLayerAdjustments(engine, current, layer, settings, cancellation);
        // Adjustments that all stay out (on black-and-white film, a layer of colour alone)
        // would blend the image with itself.
        if (adjusted.isSameImage(current))
            continue;
        current = blendWithMask(adjusted, current, mask);
    }
    return current;
}

}  // namespace brisane
