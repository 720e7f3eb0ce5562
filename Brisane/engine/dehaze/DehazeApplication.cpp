/*
 * Turns an image and its airlight evidence into a dehazed image. The apply functions check the
 * request, keep the pixels in memory, have depth maps made from those pixels and hand both to
 * boundedTransmission. dehazeStage makes the maps at full size or, for a large domain, on a
 * reduced proxy that is stretched back, as depthMapPlan decides. Renders started here through
 * withCancellation stop when the token is cancelled.
 */
#include <algorithm>
#include <cmath>
#include <memory>

#include "Brisane/engine/dehaze/DehazeEvaluator.h"
#include "Brisane/engine/dehaze/DehazeKernels.h"
#include "Brisane/engine/filters/SRGBToneCurves.h"
#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/engine/pipeline/RenderNode.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/model/DehazeSemantics.h"

namespace brisane::DehazeEvaluator {

namespace {

// `work` given render settings that stop it with CancellationError when the token is cancelled.
template <class Work>
auto withCancellation(const CancellationToken& cancellation, Work work)
{
    // Starts from the token's present state, so a token cancelled earlier counts too. The settings
    // hold the address of this local flag, so `work` must be done with them when it returns.
    std::atomic<bool> cancelled{cancellation.isCancelled()};
    CancellationRegistration handler = cancellation.onCancel([&cancelled] { cancelled.store(true); });
    RenderSettings settings;
    settings.cancelled = &cancelled;
    return work(settings);
}

// Renders `image` over `region` on the calling thread, stopping with CancellationError when the
// token is cancelled.
std::shared_ptr<const PixelBuffer> renderedPixels(const RenderImage& image, const PixelRect& region,
                                                  const CancellationToken& cancellation)
{
    return withCancellation(cancellation, [&](const RenderSettings& settings) {
        return std::make_shared<const PixelBuffer>(render(image, region, settings));
    });
}

// A frame counts only when it is finite, has a positive size and contains the whole extent;
// depthMapPlan otherwise falls back to the extent itself.
bool isUsableFrame(const std::optional<Rect>& frame, const Rect& extent)
{
    return frame && std::isfinite(frame->x) && std::isfinite(frame->y) && std::isfinite(frame->width)
        && std::isfinite(frame->height) && frame->width > 0 && frame->height > 0 && frame->contains(extent);
}

}  // namespace

DepthMapPlan depthMapPlan(const PixelRect& extent, const std::optional<Rect>& frameExtent, double detailScale)
{
    const Rect x = extent.rect();
    DepthMapPlan plan;
    plan.domain = isUsableFrame(frameExtent, x) ? *frameExtent : x;
    const Rect& d = plan.domain;
    const double longSide = std::max(d.width, d.height);
    // Never above 1, so a small domain is not enlarged. A long side of twice depthMapLongEdge
    // gives 0.5, which also halves both radii below, down to their minimums of 1 and 0.01.
    plan.scale = longSide > 0 ? std::min(DehazeSemantics::depthMapLongEdge / longSide, 1.0) : 1.0;
    plan.erosionRadius = std::max(detailScale * DehazeSemantics::morphologyRadius * plan.scale, 1.0);
    plan.blurRadius = std::max(detailScale * DehazeSemantics::transmissionSmoothingRadius * plan.scale, 0.01);
    plan.working = extent;
    if (plan.scale < 1) {
        plan.onProxy = true;
        // Truncation and the minimum of 8 pixels can move a side away from the common scale, so sx
        // and sy are taken again from the real proxy size. At scale 0.5 a width of 10 gives 5,
        // raised to 8, and sx becomes 0.8.
        const int proxyWidth = std::max(int(std::trunc(plan.scale * d.width)), 8);
        const int proxyHeight = std::max(int(std::trunc(plan.scale * d.height)), 8);
        plan.sx = proxyWidth / d.width;
        plan.sy = proxyHeight / d.height;
        if (d == x) {
            plan.working = {0, 0, proxyWidth, proxyHeight};
        } else {
            // The part of the proxy that covers the extent, rounded outwards and held inside the
            // proxy. With sx 0.5 and an extent from 101 to 300 past the domain's left edge, x0 is
            // 50 and x1 is 150. The width and height are at least 1, so the area is never empty.
            const int x0 = std::max(int(std::floor(plan.sx * (x.minX() - d.minX()))), 0);
            const int y0 = std::max(int(std::floor(plan.sy * (x.minY() - d.minY()))), 0);
            const int x1 = std::min(int(std::ceil(plan.sx * (x.maxX() - d.minX()))), proxyWidth);
            const int y1 = std::min(int(std::ceil(plan.sy * (x.maxY() - d.minY()))), proxyHeight);
            plan.working = {x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1)};
        }
    }
    return plan;
}

RenderImage keptImage(const RenderImage& image, const CancellationToken& cancellation)
{
    const PixelRect& extent = image.extent();
    if (image.isNull() || extent.isEmpty() || extent.isInfinite())
        return image;
    // An image that already has stored pixels over its extent is returned without another render.
    // The kind is tested first because the cast is valid only for a point node.
    if (image.node()->kind() == RenderNode::Kind::point
        && static_cast<const PointNode*>(image.node().get())->storedPixels(extent))
        return image;
    return imageFromBuffer(renderedPixels(image, extent, cancellation));
}

// Unlike keptImage, which hands a null, empty or infinite image back, this throws invalidExtent,
// as no maps can be made for it.
RenderImage dehazeStage(const RenderImage& image, const std::optional<Rect>& frameExtent,
                        const std::array<double, 3>& airlight, double detailScale, const CancellationToken& cancellation)
{
    const PixelRect& extent = image.extent();
    if (image.isNull() || extent.isEmpty() || extent.isInfinite())
        throw EvaluationError(EvaluationError::Case::invalidExtent);
    const DepthMapPlan plan = depthMapPlan(extent, frameExtent, detailScale);
    if (!plan.onProxy) {
        // Kept as two planes: the dehaze reads them on every render until the image changes.
        return withCancellation(cancellation, [&](const RenderSettings& settings) {
            return keptDepthMapsOfImage(image, airlight, plan.erosionRadius, plan.blurRadius, settings);
        });
    }
    // The proxy: the image averaged over each proxy pixel's area in sRGB-encoded values (so the
    // average is taken as the eye would), decoded, normalised, eroded and blurred there.
    const RenderImage proxy = sRGBToneCurveToLinear(areaAverage(image, plan.domain.x, plan.domain.y, 1 / plan.sx,
                                                                1 / plan.sy, plan.working,
                                                                AreaAverageValues::sRGBEncoded));
    const RenderImage maps = depthMaps(normalizedDark(proxy, airlight), plan.erosionRadius, plan.blurRadius);
    // The way back from proxy to image coordinates: divide by the scale, then add the domain's
    // origin. With sx 0.5 and a domain starting at 10, proxy position 50 lands at 110.
    const AffineTransform placement = AffineTransform::scale(1 / plan.sx, 1 / plan.sy)
                                          .concatenating(AffineTransform::translation(plan.domain.x, plan.domain.y));
    return bilinearlyPlaced(renderedPixels(maps, plan.working, cancellation), placement, extent);
}

RenderImage apply(const RenderImage& image, double value, const std::optional<std::string>& algorithmVersion,
                  const DehazeEvidence* evidence, double detailScale, const std::optional<Rect>& frameExtent,
                  const CancellationToken& cancellation)
{
    return apply(
        image, value, algorithmVersion, evidence, detailScale,
        [&](const RenderImage& kept, const std::array<double, 3>& airlight) {
            return dehazeStage(kept, frameExtent, airlight, detailScale, cancellation);
        },
        cancellation);
}

// The checks run in order: an unsupported version, a value that is not finite, a zero slider or an
// unusable detail scale returns the image unchanged before the evidence is looked at. Null
// evidence therefore throws only when the dehaze would really run.
RenderImage apply(const RenderImage& image, double value, const std::optional<std::string>& algorithmVersion,
                  const DehazeEvidence* evidence, double detailScale, const DepthMapMaker& depthMaps,
                  const CancellationToken& cancellation)
{
    if (!DehazeSemantics::supports(algorithmVersion) || !std::isfinite(value))
        return image;
    // Brings the value to -1…1: 150 is held to 1, and -25 becomes -0.25.
    const double slider = std::clamp(value, -100.0, 100.0) / 100;
    if (slider == 0 || !std::isfinite(detailScale) || detailScale <= 0)
        return image;
    if (!evidence)
        throw EvaluationError(EvaluationError::Case::missingEvidence);
    if (evidence->algorithmVersion != DehazeSemantics::version)
        throw EvaluationError(EvaluationError::Case::mismatchedEvidence);
    const std::array<double, 3> airlight{evidence->redAirlight, evidence->greenAirlight, evidence->blueAirlight};
    // The depth maps and the final step both read these kept pixels, so they work from the same
    // values.
    const RenderImage kept = keptImage(image, cancellation);
    const RenderImage maps = depthMaps(kept, airlight);
    TransmissionParameters parameters;
    parameters.airlight = airlight;
    parameters.slider = slider;
    parameters.transmissionFloor = DehazeSemantics::transmissionFloor;
    parameters.positiveAuthority = DehazeSemantics::positiveMaximumAuthority;
    parameters.negativeAuthority = DehazeSemantics::negativeMaximumAuthority;
    parameters.edgeProtection = DehazeSemantics::edgeProtection;
    return boundedTransmission(kept, maps, parameters).cropped(image.extent());
}

}  // namespace brisane::DehazeEvaluator
