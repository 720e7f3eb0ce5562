#include "Brisane/engine/MaskLayerApplication.h"

#include <set>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/filters/BlendModes.h"
#include "Brisane/engine/stages/BasicAdjustments.h"
#include "Brisane/engine/stages/ColorGrading.h"
#include "Brisane/engine/stages/Levels.h"
#include "Brisane/engine/stages/Presence.h"
#include "Brisane/engine/stages/ToneBandsStage.h"
#include "Brisane/engine/stages/ToneCurve.h"
#include "Brisane/io/CancellationError.h"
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

std::set<Uuid> brushComponentIds(const NegativeConversionRecipe& recipe)
{
    std::set<Uuid> ids;
    for (const MaskLayer& layer : recipe.maskLayers)
        for (const MaskComponent& component : layer.components)
            if (component.kind == MaskKind::brush)
                ids.insert(component.id);
    return ids;
}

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
    return applyToneBands(image, toneBands(layer), ToneBandSpace::linearSRGB,
                          identityStage ? identityHighlightsCentre : densityHighlightsCentre,
                          identityStage ? identityHighlightsHalfWidth : densityHighlightsHalfWidth);
}

}  // namespace

RenderImage applyLayerAdjustments(CoreImageConversionEngine&, const RenderImage& input, const MaskLayer& layer,
                                  const LayerAdjustmentSettings& settings)
{
    const bool colour = settings.filmType != FilmType::blackAndWhite;
    RenderImage image = applyBlackAndWhitePoints(input, layer.blackPoint, layer.whitePoint);
    image = applyMidpoint(image, layer.midpoint);
    image = applyExposure(image, layer.exposure);
    image = layerToneBands(image, layer, settings.identityStage);
    if (colour)
        image = applyVibrance(image, layer.vibrance);
    image = applyContrastAndSaturation(image, layer.contrast, layer.saturation);
    if (colour) {
        image = applyTemperatureAndTint(image, layer.temperature, layer.tint);
        image = applyChannelBalance(image, layer.redBalance, layer.greenBalance, layer.blueBalance);
    }
    image = applyToneCurve(image, layer.toneCurve);
    image = applyPresence(image, layer.texture, layer.clarity, settings.presenceAlgorithmVersion, settings.detailScale,
                          PresenceSemantics::selectedTexture(), PresenceSemantics::selectedClarity());
    if (colour)
        image = applyLayerColorGrading(image, layer);
    return image;
}

RenderImage applyMaskLayers(CoreImageConversionEngine& engine, const RenderImage& image,
                            const NegativeConversionRecipe& recipe, const MaskLayerContext& context,
                            const CancellationToken& cancellation)
{
    engine.retainBrushRasters(brushComponentIds(recipe));
    if (recipe.maskLayers.empty())
        return image;

    static const ComponentMaskBitmaps noComponentMasks;
    const ComponentMaskBitmaps& componentMasks = context.componentMasks ? *context.componentMasks : noComponentMasks;
    const LayerAdjustmentSettings settings{recipe.conversionStage == ConversionStage::identity, context.filmType,
                                           recipe.presenceAlgorithmVersion, recipe.dehazeAlgorithmVersion,
                                           context.detailScale, context.frameRect};
    RenderImage current = image;
    for (const MaskLayer& layer : recipe.maskLayers) {
        if (!applies(layer))
            continue;
        if (cancellation.isCancelled())
            throw CancellationError();
        const RenderImage mask = engine.composeLayerMask(layer, current, image, componentMasks, image.extent());
        if (mask.isNull())
            continue;
        const RenderImage adjusted = applyLayerAdjustments(engine, current, layer, settings);
        // Adjustments that all stay out (on black-and-white film, a layer of colour alone)
        // would blend the image with itself.
        if (adjusted.isSameImage(current))
            continue;
        current = blendWithMask(adjusted, current, mask);
    }
    return current;
}

}  // namespace brisane
