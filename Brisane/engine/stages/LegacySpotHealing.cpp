#include "Brisane/engine/stages/LegacySpotHealing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <span>

#include "Brisane/engine/filters/AffineTransformStage.h"
#include "Brisane/engine/filters/BlendModes.h"
#include "Brisane/engine/filters/ColorInvert.h"
#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/filters/GaussianBlur.h"
#include "Brisane/engine/filters/Gradients.h"
#include "Brisane/engine/pipeline/PointStage.h"
#include "Brisane/platform/AffineTransform.h"

namespace brisane {

namespace {

bool allFinite(const HealSpot& s)
{
    for (double v : {s.x, s.y, s.radius, s.sourceDX, s.sourceDY, s.gainR, s.gainG, s.gainB})
        if (!std::isfinite(v))
            return false;
    return true;
}

// The donor with the spot's gains; gains within 0.005 of 1 are taken as 1.
RenderImage withGains(const RenderImage& donor, const HealSpot& spot)
{
    auto off = [](double gain) { return std::fabs(gain - 1) > 0.005; };
    if (!off(spot.gainR) && !off(spot.gainG) && !off(spot.gainB))
        return donor;
    ColorMatrix m;
    m.red = {float(spot.gainR), 0, 0, 0};
    m.green = {0, float(spot.gainG), 0, 0};
    m.blue = {0, 0, float(spot.gainB), 0};
    return colorMatrix(donor, m);
}

// The healed image as a mosaic: the input, and over it, in spot order, each spot's healed box.
// A box holds the input or the earlier boxes wherever its own disc does not reach, so laying
// the boxes in order equals healing spot after spot; pixels outside every box are the input's,
// copied once, and a band no box touches costs nothing beyond that copy.
class SpotMosaicNode final : public PointNode {
public:
    SpotMosaicNode(std::vector<RenderImage> inputs, const PixelRect& extent, std::vector<PixelRect> boxes)
        : PointNode(std::move(inputs), extent), boxes_(std::move(boxes))
    {
    }

    bool readsByPlace() const override { return true; }

    void run(std::span<const ConstBand> inputs, const Band& out) const override
    {
        const PixelRect& region = out.region;
        const std::size_t rowBytes = sizeof(float) * 4 * std::size_t(region.width);
        for (int y = region.y; y < region.maxY(); ++y)
            if (out.row(y) != inputs[0].row(y))
                std::memcpy(out.row(y), inputs[0].row(y), rowBytes);
        for (std::size_t k = 0; k < boxes_.size(); ++k) {
            const PixelRect part = region.intersection(boxes_[k]);
            if (part.isEmpty())
                continue;
            const ConstBand& patch = inputs[k + 1];
            for (int y = part.y; y < part.maxY(); ++y)
                std::memcpy(out.pixel(part.x, y), patch.pixel(part.x, y), sizeof(float) * 4 * std::size_t(part.width));
        }
    }

private:
    std::vector<PixelRect> boxes_;
};

// The input C with the boxes healed so far laid over it (C itself when there are none).
RenderImage mosaic(const RenderImage& input, const std::vector<RenderImage>& patches, const std::vector<PixelRect>& boxes)
{
    if (patches.empty())
        return input;
    std::vector<RenderImage> inputs{input};
    inputs.insert(inputs.end(), patches.begin(), patches.end());
    return RenderImage(std::make_shared<SpotMosaicNode>(std::move(inputs), input.extent(), boxes));
}

// One spot on the current image C (extent E), computed only inside the box B around its outer
// disc; the result has extent B. With the disc mask M (1 inside r, falling linearly to 0 at R)
// and the surround weight N = 1 − M:
//   D  = C moved so that the donor disc lies on the spot, with the gains
//   F  = blur(C × N) / blur(N): the surroundings averaged into the disc (a normalised
//        convolution). Both C × N and N are cut to E (zero beyond it), so near an edge the
//        average is taken over the image's own pixels with consistent weights: repeating the
//        product's edge while weighing the uncut N darkens the fill, and an uncut product
//        (which is N itself beyond the image) lightens it
//   Db = blur(D repeated at its edge)
//   healed = D + F − Db: the donor's detail on the smooth fill, with the donor's alpha (adding
//        the fill and the blurred donor as colour without coverage would add nothing under
//        premultiplied compositing and leave a plain copy of the donor)
//   result = C + (healed − C) m, m the mask's value, and exactly C where m is 0
// Blurs use radius b; their inputs are asked for only around B.
RenderImage healedBox(const RenderImage& current, const PixelRect& extent, const PixelRect& box,
                      const LegacySpotGeometry& g, const HealSpot& spot)
{
    const double cx = extent.x + g.centerX, cy = extent.y + g.centerY;
    const double sx = extent.x + g.donorX, sy = extent.y + g.donorY;
    RenderImage donor = withGains(transformed(current, AffineTransform::translation(cx - sx, cy - sy)), spot);
    RenderImage mask = radialGradient(cx, cy, g.innerRadius, g.outerRadius, Rgba{1, 1, 1, 1}, Rgba{0, 0, 0, 1});
    RenderImage surround = colorInvert(mask);
    RenderImage blurredWeighted = gaussianBlur(multiplyBlendMode(surround, current).cropped(extent), g.blurRadius);
    RenderImage blurredSurround = gaussianBlur(surround.cropped(extent), g.blurRadius);
    RenderImage fill = combinePixels(blurredWeighted, blurredSurround, box, [](Rgba weighted, Rgba weight) {
        if (!(weight.r > 0))
            return Rgba{};
        const float inverse = 1.0f / weight.r;
        return Rgba{weighted.r * inverse, weighted.g * inverse, weighted.b * inverse, weighted.a * inverse};
    });
    RenderImage blurredDonor = gaussianBlur(donor.clampedToExtent(), g.blurRadius);

    RenderImage healed = combinePixels(donor, fill, blurredDonor, box, [](Rgba d, Rgba f, Rgba db) {
        return Rgba{d.r + f.r - db.r, d.g + f.g - db.g, d.b + f.b - db.b, d.a};
    });
    return combinePixels(current, healed, mask, box, [](Rgba c, Rgba h, Rgba m) {
        float w = luma(m.r, m.g, m.b);
        if (!(w > 0))
            return c;
        w = std::min(w, 1.0f);
        return Rgba{c.r + (h.r - c.r) * w, c.g + (h.g - c.g) * w, c.b + (h.b - c.b) * w, c.a + (h.a - c.a) * w};
    });
}

}  // namespace

std::optional<LegacySpotGeometry> legacySpotGeometry(const HealSpot& spot, double width, double height)
{
    if (!allFinite(spot) || !(width > 0) || !(height > 0))
        return std::nullopt;
    LegacySpotGeometry g;
    g.innerRadius = std::max(width * spot.radius, 1.5);
    // A disc wider than the whole image is no spot; its blur would reach unboundedly far.
    if (g.innerRadius > width + height)
        return std::nullopt;
    g.outerRadius = 1.5 * g.innerRadius;
    g.blurRadius = std::max(1.1 * g.innerRadius, 1.5);
    g.centerX = width * spot.x;
    g.centerY = height * (1 - spot.y);
    if (spot.sourceDX != 0 || spot.sourceDY != 0) {
        g.donorX = g.centerX + width * spot.sourceDX;
        g.donorY = g.centerY - width * spot.sourceDY;
    } else {
        const double step = 3.6 * g.innerRadius;
        g.donorX = g.centerX < width / 2 ? g.centerX + step : g.centerX - step;
        g.donorY = g.centerY < height / 2 ? g.centerY + step : g.centerY - step;
    }
    g.donorX = std::min(std::max(g.donorX, g.outerRadius), width - g.outerRadius);
    g.donorY = std::min(std::max(g.donorY, g.outerRadius), height - g.outerRadius);
    return g;
}

RenderImage applyLegacySpotHealing(const RenderImage& image, const std::vector<HealSpot>& spots)
{
    if (spots.empty() || image.isNull())
        return image;
    const PixelRect extent = image.extent();
    if (extent.isEmpty() || extent.isInfinite())
        return image;
    std::vector<RenderImage> patches;
    std::vector<PixelRect> boxes;
    for (const HealSpot& spot : spots) {
        auto g = legacySpotGeometry(spot, extent.width, extent.height);
        if (!g)
            continue;
        const double cx = extent.x + g->centerX, cy = extent.y + g->centerY, outer = g->outerRadius;
        const PixelRect box =
            PixelRect::covering(Rect{cx - outer, cy - outer, 2 * outer, 2 * outer}).intersection(extent);
        if (box.isEmpty())
            continue;
        patches.push_back(healedBox(mosaic(image, patches, boxes), extent, box, *g, spot));
        boxes.push_back(box);
    }
    return mosaic(image, patches, boxes);
}

}  // namespace brisane
