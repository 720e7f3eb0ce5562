#include <algorithm>
#include <set>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineError.h"
#include "Brisane/engine/OrientationAndCrop.h"
#include "Brisane/engine/WorkingSpaceSource.h"
#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/model/MaskLayer.h"

namespace brisane {

namespace {

void addBrushComponentIds(const MaskLayer& layer, std::set<Uuid>& ids)
{
    for (const MaskComponent& component : layer.components)
        if (component.kind == MaskKind::brush)
            ids.insert(component.id);
}

bool hasRangeComponent(const MaskLayer& layer)
{
    return std::any_of(layer.components.begin(), layer.components.end(), [](const MaskComponent& component) {
        return component.kind == MaskKind::luminanceRange || component.kind == MaskKind::colorRange;
    });
}

// The recipe whose positive the ranges of a mask preview select from: the frame unrotated,
// unmirrored, uncropped and unstraightened, without any local adjustment.
NegativeConversionRecipe rangeSourceRecipe(const NegativeConversionRecipe& recipe)
{
    NegativeConversionRecipe unframed = recipe;
    unframed.rotationDegrees = 0;
    unframed.mirrored = false;
    unframed.cropRect.reset();
    unframed.straightenDegrees = 0;
    unframed.maskLayers.clear();
    return unframed;
}

// Straightening leaves the whole-pixel crop's outermost ring partly covered (the picture's
// anti-aliased edge); the overlay shows the mask's own value there at full opacity.
RenderImage opaque(const RenderImage& mask)
{
    ColorMatrix matrix;
    matrix.alpha = {0, 0, 0, 0};
    matrix.bias = {0, 0, 0, 1};
    return colorMatrix(mask, matrix);
}

}  // namespace

Image CoreImageConversionEngine::maskPreviewImage(const NegativeConversionRecipe& recipe, const MaskLayer& layer,
                                                  const RenderImage& guide, const RenderImage& rangeSource,
                                                  const ComponentMaskBitmaps& componentMasks, const PixelRect& rect)
{
    std::set<Uuid> brushIds;
    for (const MaskLayer& recipeLayer : recipe.maskLayers)
        addBrushComponentIds(recipeLayer, brushIds);
    addBrushComponentIds(layer, brushIds);
    retainBrushRasters(brushIds);

    RenderImage mask = composeLayerMask(layer, guide, rangeSource, componentMasks, rect);
    if (mask.isNull())
        mask = constantColor(Rgba{0, 0, 0, 1}, rect);
    mask = opaque(applyOrientationAndCrop(mask, recipe));

    Image bitmap = context_.createBitmap(mask, mask.extent(), PixelDepth::uint8, ColorSpace::sRGB());
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        throw EngineError(EngineError::Case::renderFailed);
    // As for the preview: the bitmap's pixels were just written by this render and are held by
    // nothing else, so it is handed out without the copy renderBitmap would make.
    return bitmap;
}

Image CoreImageConversionEngine::renderMaskPreview(const MaskLayer& layer, const NegativeConversionRecipe& recipe,
                                                   const Image& source, const ComponentMaskBitmaps& componentMasks,
                                                   const CancellationToken& cancellation)
{
    return renderMaskPreview(layer, recipe, source, std::nullopt, componentMasks, cancellation);
}

Image CoreImageConversionEngine::renderMaskPreview(const MaskLayer& layer, const NegativeConversionRecipe& recipe,
                                                   const Image& source,
                                                   const std::optional<NegativeAutoAnalysis>& analysis,
                                                   const ComponentMaskBitmaps& componentMasks,
                                                   const CancellationToken& cancellation)
{
    if (source.isNull() || source.width() <= 0 || source.height() <= 0)
        throw EngineError(EngineError::Case::renderFailed);
    const PixelRect rect{0, 0, source.width(), source.height()};
    const RenderImage guide = workingSpaceImage(source);

    // Only ranges look at the positive; every other kind needs no chain.
    RenderImage rangeSource = guide;
    if (hasRangeComponent(layer))
        rangeSource = pipelineLane_.run([&] {
            if (cancellation.isCancelled())
                throw CancellationError();
            return pipelineImage(source, rangeSourceRecipe(recipe), analysis, {}, 1.0, std::nullopt, cancellation);
        });

    return renderQueue_.sync(
        [&] { return maskPreviewImage(recipe, layer, guide, rangeSource, componentMasks, rect); });
}

}  // namespace brisane
