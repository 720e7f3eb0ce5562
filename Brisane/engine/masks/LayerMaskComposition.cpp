/*
 * Builds a layer's mask by turning each component into a grey image over one rectangle and folding
 * these together in list order. Gradients, brushes and stored bitmaps go through the edge feather,
 * while ranges are returned as built. A null image stands for a component that gives nothing
 * usable, and the fold passes over it. The fold also tracks whether the result is known to be
 * empty, so that inverting the layer does not turn an empty selection into a full one.
 */
#include <cmath>
#include <numbers>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/filters/ColorInvert.h"
#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/filters/ColorPosterize.h"
#include "Brisane/engine/filters/Compositing.h"
#include "Brisane/engine/filters/EdgePreserveUpsample.h"
#include "Brisane/engine/filters/Gradients.h"
#include "Brisane/engine/filters/ScaledGrayBitmap.h"
#include "Brisane/engine/masks/BrushRasterizer.h"
#include "Brisane/engine/masks/RangeCubes.h"
#include "Brisane/engine/masks/RangeMaskBuilders.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/model/MaskBitmap.h"
#include "Brisane/model/MaskLayer.h"

namespace brisane {

namespace {

constexpr Rgba white{1, 1, 1, 1};
constexpr Rgba black{0, 0, 0, 1};

// A normalised position of a component (y from the top) as an image point (y up) of `rect`.
Point mapped(const PixelRect& rect, double x, double y)
{
    // In a rectangle 400 high at y = 0, a component's y of 0.25 becomes 0.75 · 400 = 300.
    return {rect.x + x * rect.width, rect.y + (1 - y) * rect.height};
}

bool isSemanticKind(MaskKind kind) { return needsSegmentation(kind); }

// The kinds whose masks are made two-valued at a zero edge feather.
bool isSceneKind(MaskKind kind) { return kind == MaskKind::sky || isSceneElement(kind); }

// Cropped to the rectangle, the component's edge feather, cropped again.
RenderImage finished(const RenderImage& mask, const MaskComponent& component, const PixelRect& rect)
{
    if (mask.isNull())
        return {};
    return applyComponentEdgeFeather(mask.cropped(rect), component, rect).cropped(rect);
}

RenderImage inverted(const RenderImage& mask, const PixelRect& rect)
{
    return colorInvert(mask.cropped(rect)).cropped(rect);
}

RenderImage linearGradientMask(const MaskComponent& c, const PixelRect& rect)
{
    const Point p0 = mapped(rect, c.startX, c.startY);
    const Point p1 = mapped(rect, c.endX, c.endY);
    // Less than half a pixel apart both ways: no direction to fade along.
    if (std::abs(p0.x - p1.x) <= 0.5 && std::abs(p0.y - p1.y) <= 0.5)
        return {};
    return smoothLinearGradient(p0.x, p0.y, p1.x, p1.y, white, black);
}

RenderImage radialGradientMask(const MaskComponent& c, const PixelRect& rect)
{
    // The lower limits keep r1 above zero, which the vertical scale divides by. In a rectangle of
    // 1000 × 800, radii 0.3 and 0.25 with feather 0.5 give r1 = 300, r0 = 150 and a vertical scale
    // of 200 / 300.
    const double rx = c.radiusX <= 0.002 ? 0.002 : c.radiusX;
    const double ry = c.radiusY <= 0.002 ? 0.002 : c.radiusY;
    const double r1 = rx * rect.width;
    // A small feather still leaves a ramp of 2% of the radius, and one above 1 cannot make the
    // inner radius negative.
    const double r0 = c.feather <= 0.02 ? r1 * 0.98 : r1 * (1 - std::min(c.feather, 1.0));
    // A circle of radius r1 about the origin, squeezed vertically to the ellipse, turned (y up:
    // a negative angle turns clockwise on the image) and moved to the centre.
    AffineTransform placement = AffineTransform::scale(1, ry * rect.height / r1);
    if (c.radialAngleDegrees != 0)
        placement = placement.concatenating(AffineTransform::rotation(-c.radialAngleDegrees * std::numbers::pi / 180));
    const Point centre = mapped(rect, c.centerX, c.centerY);
    // The move comes last, so that the turn is about the ellipse's own centre and not about the
    // image origin.
    placement = placement.concatenating(AffineTransform::translation(centre.x, centre.y));
    return radialGradient(r0, r1, white, black, placement);
}

RenderImage brushMask(const MaskComponent& c, const PixelRect& rect, BrushRasterCache& cache)
{
    const Image raster = rasterizeBrushStrokes(c, rect.width, rect.height, cache);
    if (raster.isNull())
        return {};
    // The two factors are computed separately because the raster's short side was rounded: 6000 ×
    // 4000 is painted at 2048 × 1365, which gives 2.9297 and 2.9304.
    return scaledGrayBitmap(raster, double(rect.width) / raster.width(), double(rect.height) / raster.height(), rect);
}

RenderImage rangeComponentMask(const MaskComponent& c, const RenderImage& rangeSource, const PixelRect& rect,
                               RangeCubeMemo& memo)
{
    const std::optional<RangeCubeKey::Membership> membership = rangeCubeMembership(c);
    if (!membership || rangeSource.isNull())
        return {};
    if (c.kind == MaskKind::luminanceRange)
        return luminanceRangeCube(c, *membership, rangeSource, rect, memo);
    return colorRangeCube(c, *membership, rangeSource, rect, memo);
}

// The pointer leads into the caller's map and holds only while that entry stays in place. A null
// bitmap counts as none stored.
const Image* storedBitmap(const MaskComponent& c, const ComponentMaskBitmaps& componentMasks)
{
    auto found = componentMasks.find(c.id);
    if (found == componentMasks.end() || found->second.isNull())
        return nullptr;
    return &found->second;
}

RenderImage semanticMask(const MaskComponent& c, const RenderImage& guide, const ComponentMaskBitmaps& componentMasks,
                         const PixelRect& rect, bool hardensSceneMasks)
{
    const Image* bitmap = storedBitmap(c, componentMasks);
    if (!bitmap)
        return {};
    const int width = bitmap->width(), height = bitmap->height();
    RenderImage mask = imageFromBitmap(*bitmap);
    if (width != rect.width || height != rect.height) {
        // A bitmap of another size follows the guide's edges as it is brought to the rectangle.
        const RenderImage upsampled = edgePreserveUpsample(guide, mask);
        // The upsampled mask is used only if it is at most one pixel short each way: for 1000 ×
        // 800, 999 × 799 will do. Otherwise the stored bitmap is scaled plainly to the rectangle.
        if (upsampled.extent().width >= rect.width - 1 && upsampled.extent().height >= rect.height - 1)
            mask = upsampled;
        else
            mask = scaledGrayBitmap(*bitmap, double(rect.width) / width, double(rect.height) / height, rect);
    }
    // Only an edge feather of exactly 0 makes the mask two-valued; with another value its greys
    // are kept for the feathering in `finished`.
    if (hardensSceneMasks && c.edgeFeather == 0 && isSceneKind(c.kind)) {
        // A hair down first, so that an exact 0.5 falls to the lower of the two levels.
        ColorMatrix shift;
        shift.bias = {-0.000002f, -0.000002f, -0.000002f, 0};
        mask = colorPosterize(colorMatrix(mask, shift), 2);
    }
    return mask;
}

}  // namespace

RenderImage CoreImageConversionEngine::componentMask(const MaskComponent& component, const RenderImage& guide,
                                                     const RenderImage& rangeSource,
                                                     const ComponentMaskBitmaps& componentMasks, const PixelRect& rect)
{
    // The builders scale by the rectangle's sides and crop to it, so it needs a finite size above
    // zero.
    if (rect.isEmpty() || rect.isInfinite())
        return {};
    switch (component.kind) {
    case MaskKind::linearGradient: return finished(linearGradientMask(component, rect), component, rect);
    case MaskKind::radialGradient: return finished(radialGradientMask(component, rect), component, rect);
    case MaskKind::brush: return finished(brushMask(component, rect, brushRasterCache_), component, rect);
    case MaskKind::luminanceRange:
    case MaskKind::colorRange: return rangeComponentMask(component, rangeSource, rect, rangeCubeMemo_);
    default: break;
    }
    // A kind that has no case above and needs no segmentation gives no mask.
    if (!isSemanticKind(component.kind))
        return {};
    return finished(semanticMask(component, guide, componentMasks, rect, hardSceneMasksAtZeroEdge_), component, rect);
}

RenderImage CoreImageConversionEngine::composeLayerMask(const MaskLayer& layer, const RenderImage& guide,
                                                        const RenderImage& rangeSource,
                                                        const ComponentMaskBitmaps& componentMasks,
                                                        const PixelRect& rect)
{
    RenderImage accumulated;
    // Set from stored bitmaps alone: a gradient, brush or range counts as not empty, even if all
    // its pixels are black.
    bool knownEmpty = false;
    for (std::size_t i = 0; i < layer.components.size(); ++i) {
        const MaskComponent& component = layer.components[i];
        RenderImage m = componentMask(component, guide, rangeSource, componentMasks, rect);
        if (m.isNull())
            continue;

        bool empty = false;
        if (isSemanticKind(component.kind)) {
            const Image* bitmap = storedBitmap(component, componentMasks);
            empty = bitmap && MaskBitmap::isEmpty(*bitmap);
            // A background component uses its stored bitmap turned over, and its own inverted flag
            // cancels that: background with the flag set is used as stored, just like another kind
            // without it.
            const bool invert = (component.kind == MaskKind::background) != component.inverted;
            if (invert) {
                // An empty selection is never turned into a full one.
                if (empty)
                    continue;
                m = inverted(m, rect);
            }
        } else if (component.inverted) {
            m = inverted(m, rect);
        }

        if (accumulated.isNull()) {
            // The first usable component starts the mask; after unusable ones only an add can.
            if (i == 0 || component.mode == MaskCombineMode::add) {
                // The mode of component 0 is not looked at, so a subtract there starts the mask
                // just as an add would. If component 0 was passed over, an intersect or subtract
                // at index 1 is dropped, having nothing to act on.
                accumulated = m;
                knownEmpty = empty;
            }
            continue;
        }
        switch (component.mode) {
        case MaskCombineMode::add:
            accumulated = maximumCompositing(m, accumulated);
            // A maximum is empty only if both sides are.
            knownEmpty = knownEmpty && empty;
            break;
        case MaskCombineMode::intersect:
            accumulated = multiplyCompositing(m, accumulated);
            // A product is empty as soon as one side is.
            knownEmpty = knownEmpty || empty;
            break;
        case MaskCombineMode::subtract:
            // A value of 0.8 less a component of 0.25 gives 0.8 · 0.75 = 0.6. An empty mask stays
            // empty under this, so `knownEmpty` is left alone.
            accumulated = multiplyCompositing(inverted(m, rect), accumulated);
            break;
        }
    }
    // Returns before the layer's inverted flag is read, so an inverted layer without a usable
    // component gives no mask and not a full one.
    if (accumulated.isNull())
        return {};
    accumulated = accumulated.cropped(rect);
    // If a layer's only component is a sky with an empty bitmap, the mask stays black here;
    // inverting it would select the whole rectangle.
    if (layer.inverted && !knownEmpty)
        accumulated = inverted(accumulated, rect);
    return accumulated;
}

}  // namespace brisane
