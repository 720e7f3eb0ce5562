/*
 * Produces the picture from which a white-balance patch is read. The caller's recipe is copied,
 * stripped and rendered through the engine; if the scope carries a layer, that layer's own
 * stripped copy is then applied to the result as a further stage. The scope decides whose colour
 * settings are neutralised: the frame's for the global scope, the layer's for a mask scope.
 * Stripping always works on copies, so the caller's recipe and layer keep their values.
 */
#include "Brisane/analysis/WhiteBalanceMeasurementImage.h"

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/analysis/WhiteBalanceMeasurementScope.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/MaskLayerApplication.h"

namespace brisane {

namespace {

// What both scopes leave out: framing, the layers and sharpening.
void removeFramingLayersAndSharpening(NegativeConversionRecipe& recipe)
{
    recipe.rotationDegrees = 0;
    recipe.mirrored = false;
    recipe.cropRect.reset();
    recipe.straightenDegrees = 0;
    // Clearing the layers keeps other layers from colouring the patch, and keeps a mask scope's
    // layer from acting twice, since whiteBalanceMeasurementImage applies it separately.
    recipe.maskLayers.clear();
    recipe.unsharpAmount = 0;
}

void removeColourAdjustments(NegativeConversionRecipe& recipe)
{
    // Zero is neutral for each slider listed, so one loop over their addresses resets them. A
    // setting with another neutral value, such as the tone curve, needs a statement of its own.
    for (double* value :
         {&recipe.temperature, &recipe.tint, &recipe.redBalance, &recipe.greenBalance, &recipe.blueBalance,
          &recipe.saturation, &recipe.vibrance, &recipe.texture, &recipe.clarity, &recipe.dehaze,
          &recipe.calibShadowTint, &recipe.calibRedHue, &recipe.calibRedSat, &recipe.calibGreenHue,
          &recipe.calibGreenSat, &recipe.calibBlueHue, &recipe.calibBlueSat, &recipe.gradeShadowsHue,
          &recipe.gradeShadowsAmount, &recipe.gradeMidtonesHue, &recipe.gradeMidtonesAmount,
          &recipe.gradeHighlightsHue, &recipe.gradeHighlightsAmount, &recipe.gradeGlobalHue,
          &recipe.gradeGlobalAmount})
        *value = 0;
    recipe.toneCurve = ToneCurveSettings();
}

}  // namespace

NegativeConversionRecipe whiteBalanceMeasurementRecipe(const NegativeConversionRecipe& recipe,
                                                       const WhiteBalanceMeasurementScope& scope)
{
    NegativeConversionRecipe measured = recipe;
    removeFramingLayersAndSharpening(measured);
    // A mask scope skips this because its layer acts on top of the frame's colour, which therefore
    // has to remain in the measured image.
    if (scope.isGlobal())
        removeColourAdjustments(measured);
    return measured;
}

MaskLayer whiteBalanceMeasurementLayer(const MaskLayer& layer)
{
    MaskLayer measured = layer;
    for (double* value :
         {&measured.temperature, &measured.tint, &measured.redBalance, &measured.greenBalance, &measured.blueBalance,
          &measured.vibrance, &measured.texture, &measured.clarity, &measured.dehaze, &measured.gradeShadowsHue,
          &measured.gradeShadowsAmount, &measured.gradeMidtonesHue, &measured.gradeMidtonesAmount,
          &measured.gradeHighlightsHue, &measured.gradeHighlightsAmount, &measured.gradeGlobalHue,
          &measured.gradeGlobalAmount})
        *value = 0;
    measured.toneCurve = ToneCurveSettings();
    return measured;
}

RenderImage whiteBalanceMeasurementImage(CoreImageConversionEngine& engine, const Image& source,
                                         const NegativeConversionRecipe& recipe,
                                         const std::optional<NegativeAutoAnalysis>& analysis,
                                         const WhiteBalanceMeasurementScope& scope,
                                         const CancellationToken& cancellation)
{
    const NegativeConversionRecipe measured = whiteBalanceMeasurementRecipe(recipe, scope);
    const RenderImage image = engine.pipelineImage(source, measured, analysis, {}, 1.0, std::nullopt, cancellation);
    const MaskLayer* layer = scope.layer();
    if (!layer)
        return image;
    LayerAdjustmentSettings settings;
    settings.identityStage = recipe.conversionStage == ConversionStage::identity;
    // The stripping leaves the stage and algorithm versions alone, so reading them from the
    // caller's recipe gives the layer stage the same values the frame was rendered with. An absent
    // analysis is passed on as a null pointer.
    settings.filmType = CoreImageConversionEngine::resolvedFilmType(recipe, analysis ? &*analysis : nullptr);
    settings.presenceAlgorithmVersion = recipe.presenceAlgorithmVersion;
    settings.dehazeAlgorithmVersion = recipe.dehazeAlgorithmVersion;
    // Matches the detail scale given to pipelineImage above.
    settings.detailScale = 1.0;
    return applyLayerAdjustments(engine, image, whiteBalanceMeasurementLayer(*layer), settings);
}

}  // namespace brisane
