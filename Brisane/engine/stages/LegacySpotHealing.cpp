#include "Brisane/engine/stages/LegacySpotHealing.h"

#include <algorithm>
#include <cmath>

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

// One spot on the current image C (extent E), all of it confined to the box B around the outer
// disc. With the disc mask M (1 inside r, falling linearly to 0 at R) and the surround weight
// N = 1 − M:
//   D  = C moved so that the donor disc lies on the spot, with the gains
//   F  = blur(C × N) / blur(N): the surroundings averaged into the disc (a normalised
//        convolution); C × N is cut to E and repeated at its edge, so nothing from beyond the
//        image enters the average
//   Db = blur(D repeated at its edge)
//   healed = D + F − Db: the donor's detail on the smooth fill, with the donor's alpha
//   result = C + (healed − C) m, m the mask's value, and exactly C where m is 0
// Blurs use radius b. Only B is ever asked of the heal (the healed content and the mask are
// cut to B), so a spot costs its box, not the frame.
RenderImage healSpot(const RenderImage& current, const PixelRect& extent, const LegacySpotGeometry& g,
                     const HealSpot& spot)
{
    const double cx = extent.x + g.centerX, cy = extent.y + g.centerY;
    const double sx = extent.x + g.donorX, sy = extent.y + g.donorY;
    const double outer = g.outerRadius;
    const PixelRect box = PixelRect::covering(Rect{cx - outer, cy - outer, 2 * outer, 2 * outer}).intersection(extent);
    if (box.isEmpty())
        return current;

    RenderImage donor = withGains(transformed(current, AffineTransform::translation(cx - sx, cy - sy)), spot);
    RenderImage mask = radialGradient(cx, cy, g.innerRadius, outer, Rgba{1, 1, 1, 1}, Rgba{0, 0, 0, 1});
    RenderImage surround = colorInvert(mask);
    RenderImage weighted = multiplyBlendMode(surround, current).cropped(extent);
    RenderImage blurredWeighted = gaussianBlur(weighted.clampedToExtent(), g.blurRadius);
    RenderImage blurredSurround = gaussianBlur(surround, g.blurRadius);
    RenderImage fill = divideBlendMode(blurredSurround, blurredWeighted);
    RenderImage blurredDonor = gaussianBlur(donor.clampedToExtent(), g.blurRadius);

    RenderImage healed = combinePixels(donor, fill, blurredDonor, box, [](Rgba d, Rgba f, Rgba db) {
        return Rgba{d.r + f.r - db.r, d.g + f.g - db.g, d.b + f.b - db.b, d.a};
    });
    return combinePixels(current, healed, mask.cropped(box), extent, [](Rgba c, Rgba h, Rgba m) {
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
    RenderImage current = image;
    for (const HealSpot& spot : spots) {
        auto geometry = legacySpotGeometry(spot, extent.width, extent.height);
        if (geometry)
            current = healSpot(current, extent, *geometry, spot);
    }
    return current;
}

}  // namespace brisane
