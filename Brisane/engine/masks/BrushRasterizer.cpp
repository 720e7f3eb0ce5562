/*
 * Turns brush strokes into an 8-bit coverage raster and reuses cached work where it can. Each
 * stroke becomes a row of round dabs: painting strokes write them straight to the raster by
 * maximum, while erasing strokes gather them in a scratch window that is then subtracted. Both use
 * the same dab code, which works in whole-raster coordinates even when its window covers only a
 * part. Strokes must be applied in order, because an erase acts only on what is already painted;
 * this is also why a raster of the first strokes can be continued with the rest.
 */
#include "Brisane/engine/masks/BrushRasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Brisane/engine/masks/BrushRasterCache.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/platform/ImageMat.h"

namespace brisane {

namespace {

constexpr int rasterLongSide = 2048;
constexpr double coordinateLimit = 1'000'000;

// NaN is caught first because std::clamp has no defined order for it. The limit also keeps step
// counts small enough for 64 bits: two points at opposite limits are about 4.1 · 10⁹ pixels apart
// on an axis of 2048.
double sanitised(double value)
{
    return std::isnan(value) ? 0.0 : std::clamp(value, -coordinateLimit, coordinateLimit);
}

// A window of bytes in raster coordinates (row 0 at the top): the whole raster, or the bounding
// box of an erasing stroke.
struct Canvas {
    std::uint8_t* data = nullptr;
    int x0 = 0;
    int y0 = 0;
    int width = 0;
    int height = 0;

    // The result is indexed by raster column, not by window column. For a window at x0 = 10, y0 =
    // 5 and 20 wide, row(6) is data + 20 − 10, so its column 10 is data[20].
    std::uint8_t* row(int y) const { return data + std::ptrdiff_t(y - y0) * width - x0; }
};

// One stroke's dab, prepared once.
struct Dab {
    double radius = 1;  // B
    double rim = 0.75;  // f
    double core = 0.25;
    double value = 0;   // I
    double spacing = 1;

    // On a raster 2048 wide, a radius of 0.05 and a feather of 0.5 give radius 102.4, rim 51.2,
    // core 51.2 and spacing 12.8.
    Dab(const MaskBrushStroke& stroke, int rasterWidth)
    {
        radius = std::max(1.0, sanitised(stroke.radius) * rasterWidth);
        const double feather = stroke.feather;
        double f = (std::isnan(feather) || feather <= 0) ? 0.0 : feather > 1 ? radius : feather * radius;
        // The lower limit keeps `paint` from dividing by zero and leaves even an unfeathered dab a
        // narrow soft edge. As the radius is at least 1, the core never falls below zero.
        rim = std::max(f, 0.75);
        core = radius - rim;
        value = std::isnan(stroke.intensity) ? 0.0 : std::clamp(stroke.intensity, 0.0, 1.0);
        spacing = std::max(1.0, radius * 0.125);
    }

    // The covered span [first, last] along one axis of `size` pixels, clamped to the raster;
    // empty when first > last.
    void span(double centre, int size, int& first, int& last) const
    {
        // Clamped as doubles before the conversion, since a centre far outside would not fit an
        // int. On 100 pixels with radius 2, a centre at 5.5 gives 3 to 8; a centre at −10 gives 0
        // to −7, the empty case.
        const double from = std::max(0.0, std::trunc(centre - radius));
        const double to = std::min(double(size - 1), std::trunc(centre + radius) + 1);
        if (from > to) {
            first = 1;
            last = 0;
            return;
        }
        first = int(from);
        last = int(to);
    }

    void paint(double cx, double cy, const Canvas& canvas, int rasterWidth, int rasterHeight) const
    {
        int r0, r1, c0, c1;
        span(cy, rasterHeight, r0, r1);
        span(cx, rasterWidth, c0, c1);
        // Cutting the raster's span to the window makes a dab cover the same pixels in a scratch
        // window as on the raster itself. An empty span stays empty, because the start can only
        // rise and the end only fall.
        r0 = std::max(r0, canvas.y0);
        r1 = std::min(r1, canvas.y0 + canvas.height - 1);
        c0 = std::max(c0, canvas.x0);
        c1 = std::min(c1, canvas.x0 + canvas.width - 1);
        const double radius2 = radius * radius;
        // Within the core every pixel gets the same byte; only the rim needs its distance.
        const double core2 = core * core;
        // At intensity 0 this is 0, so every pixel already counts as high enough and nothing is
        // written.
        const std::uint8_t coreByte = byteOf(value);
        for (int r = r0; r <= r1; ++r) {
            const double dy = double(r) - cy;
            const double dy2 = dy * dy;
            // Rows at or beyond the radius hold no pixel of the disc, and the square root below
            // needs a positive argument.
            if (!(dy2 < radius2))
                continue;
            // The columns this row of the disc can reach (one more each way than the exact
            // chord, the distance test below decides).
            const double halfChord = std::sqrt(radius2 - dy2);
            const int first = std::max(c0, int(std::max(double(c0), std::floor(cx - halfChord))) - 1);
            const int last = std::min(c1, int(std::min(double(c1), std::ceil(cx + halfChord))) + 1);
            std::uint8_t* row = canvas.row(r);
            for (int c = first; c <= last; ++c) {
                // No byte of this dab exceeds its core's: a pixel already that high stays.
                if (row[c] >= coreByte)
                    continue;
                const double dx = double(c) - cx;
                const double d2 = dx * dx + dy2;
                if (!(d2 < radius2))
                    continue;
                // The rim falls linearly from the core's value, where (radius − d) / rim is 1, to
                // 0 at the radius. With radius 102.4, rim 51.2 and value 1, a pixel at distance
                // 76.8 gets 0.5, which becomes byte 127.
                const std::uint8_t byte = d2 <= core2 ? coreByte : byteOf(value * (radius - std::sqrt(d2)) / rim);
                if (byte > row[c])
                    row[c] = byte;
            }
        }
    }

    // 0 for v ≤ 0, else trunc(min(v, 1) · 255).
    static std::uint8_t byteOf(double v) { return v <= 0 ? 0 : std::uint8_t(std::min(v, 1.0) * 255); }
};

struct RasterPoint {
    double x;
    double y;
};

RasterPoint rasterPoint(const MaskBrushPoint& point, int width, int height)
{
    return {sanitised(point.x) * width, sanitised(point.y) * height};
}

// The dabs of one stroke: one at the first point, then along every segment the part that can
// reach the raster.
void paintStrokeDabs(const MaskBrushStroke& stroke, const Dab& dab, const Canvas& canvas, int width, int height)
{
    // Needs at least one point; paintBrushStrokes passes over strokes without any.
    RasterPoint previous = rasterPoint(stroke.points.front(), width, height);
    dab.paint(previous.x, previous.y, canvas, width, height);
    // A dab centred farther outside than this cannot reach a pixel, so steps beyond it can be left
    // out without changing the raster.
    const double margin = dab.radius + 2;
    const double low = -margin;
    const double highX = double(width - 1) + margin;
    const double highY = double(height - 1) + margin;
    for (std::size_t i = 1; i < stroke.points.size(); ++i) {
        const RasterPoint p0 = previous;
        const RasterPoint p1 = rasterPoint(stroke.points[i], width, height);
        previous = p1;
        const double dx = p1.x - p0.x, dy = p1.y - p0.y;
        // At least one step, so a repeated point still gets its dab. A segment of 100 pixels at
        // spacing 12.8 gives ceil(7.81) = 8 steps.
        const std::int64_t n = std::max<std::int64_t>(1, std::int64_t(std::ceil(std::hypot(dx, dy) / dab.spacing)));
        double t0 = 0, t1 = 1;
        // Narrows t0…t1 to the part of the segment within low…high on one axis; min and max put
        // the two crossings in order for either direction. Without movement along the axis there
        // is nothing to divide by, and the segment lies wholly inside or outside.
        auto clip = [&](double start, double delta, double high) {
            if (delta == 0)
                return start >= low && start <= high;
            const double ta = (low - start) / delta, tb = (high - start) / delta;
            t0 = std::max(t0, std::min(ta, tb));
            t1 = std::min(t1, std::max(ta, tb));
            return true;
        };
        if (!clip(p0.x, dx, highX) || !clip(p0.y, dy, highY) || t1 < t0)
            continue;
        // For a level segment from x = −200 to 100 with radius 102.4, low is −104.4, t0 is 0.319
        // and n is 24, so painting starts at step 6. Clipping only drops steps: the position of
        // each dab still comes from j / n of the whole segment.
        const std::int64_t first = std::max<std::int64_t>(1, std::int64_t(std::floor(t0 * double(n))) - 1);
        const std::int64_t last = std::min<std::int64_t>(n, std::int64_t(std::ceil(t1 * double(n))) + 1);
        for (std::int64_t j = first; j <= last; ++j) {
            const double t = double(j) / double(n);
            dab.paint(p0.x + t * dx, p0.y + t * dy, canvas, width, height);
        }
    }
}

// The pixels an erasing stroke can touch: around every point, B plus one pixel each way.
bool erasingBox(const MaskBrushStroke& stroke, const Dab& dab, int width, int height, Canvas& box)
{
    // Starts as an empty box that each point can widen. Boxes around the points are enough for the
    // dabs between them, which lie on straight lines. A stroke far off one side leaves the box
    // empty, and there is nothing to erase.
    double c0 = width, c1 = -1, r0 = height, r1 = -1;
    for (const MaskBrushPoint& point : stroke.points) {
        const RasterPoint p = rasterPoint(point, width, height);
        c0 = std::min(c0, std::max(0.0, std::trunc(p.x - dab.radius) - 1));
        c1 = std::max(c1, std::min(double(width - 1), std::trunc(p.x + dab.radius) + 1));
        r0 = std::min(r0, std::max(0.0, std::trunc(p.y - dab.radius) - 1));
        r1 = std::max(r1, std::min(double(height - 1), std::trunc(p.y + dab.radius) + 1));
    }
    if (c0 > c1 || r0 > r1)
        return false;
    box.x0 = int(c0);
    box.y0 = int(r0);
    box.width = int(c1) - box.x0 + 1;
    box.height = int(r1) - box.y0 + 1;
    return true;
}

void eraseStroke(const MaskBrushStroke& stroke, const Dab& dab, const Canvas& raster, std::vector<std::uint8_t>& scratch)
{
    Canvas box;
    if (!erasingBox(stroke, dab, raster.width, raster.height, box))
        return;
    scratch.assign(std::size_t(box.width) * std::size_t(box.height), 0);
    box.data = scratch.data();
    // Gathering the dabs by maximum first makes overlapping dabs of one stroke count once. Two
    // dabs of 100 over a raster byte of 180 leave 80; subtracting them one by one would leave 0.
    paintStrokeDabs(stroke, dab, box, raster.width, raster.height);
    for (int r = box.y0; r < box.y0 + box.height; ++r) {
        const std::uint8_t* s = box.row(r);
        std::uint8_t* d = raster.row(r);
        for (int c = box.x0; c < box.x0 + box.width; ++c)
            if (s[c] != 0)
                d[c] = d[c] < s[c] ? 0 : std::uint8_t(d[c] - s[c]);
    }
}

}  // namespace

// A rectangle of 6000 × 4000 gives 2048 × 1365. The lower limit matters for very thin ones: 10000
// × 1 would otherwise round to a height of 0.
BrushRasterSize brushRasterSize(double rectWidth, double rectHeight)
{
    if (rectWidth >= rectHeight)
        return {rasterLongSide, int(std::max(1.0, std::round(rasterLongSide * rectHeight / rectWidth)))};
    return {int(std::max(1.0, std::round(rasterLongSide * rectWidth / rectHeight))), rasterLongSide};
}

void paintBrushStrokes(std::span<const MaskBrushStroke> strokes, std::span<std::uint8_t> raster, int width, int height)
{
    const Canvas canvas{raster.data(), 0, 0, width, height};
    std::vector<std::uint8_t> scratch;
    for (const MaskBrushStroke& stroke : strokes) {
        if (stroke.points.empty())
            continue;
        const Dab dab(stroke, width);
        if (stroke.erase)
            eraseStroke(stroke, dab, canvas, scratch);
        else
            paintStrokeDabs(stroke, dab, canvas, width, height);
    }
}

Image rasterizeBrushStrokes(const MaskComponent& component, double rectWidth, double rectHeight, BrushRasterCache& cache)
{
    const std::vector<MaskBrushStroke>& strokes = component.brushStrokes;
    const bool anyPoint =
        std::any_of(strokes.begin(), strokes.end(), [](const MaskBrushStroke& s) { return !s.points.empty(); });
    // The comparisons are negated so that a NaN side is refused as well.
    if (!anyPoint || !(rectWidth >= 1) || !(rectHeight >= 1))
        return {};
    const BrushRasterSize size = brushRasterSize(rectWidth, rectHeight);
    if (Image cached = cache.cachedBrushRaster(component.id, strokes, size.width, size.height))
        return cached;

    cv::Mat pixels(size.height, size.width, CV_8UC1);
    const std::span<std::uint8_t> raster(pixels.data, std::size_t(size.width) * std::size_t(size.height));
    std::size_t painted = 0;
    // The new Mat's bytes are not initialised, so one of these branches must fill them all: the
    // cached raster of the first strokes, or zeros.
    if (auto prefix = cache.cachedBrushRasterPrefix(component.id, strokes, size.width, size.height, raster))
        painted = *prefix;
    else
        std::memset(raster.data(), 0, raster.size());
    // With 3 of 5 strokes already in the raster, only the last 2 are painted. Painting the first 3
    // again would be wrong if an erase is among them.
    paintBrushStrokes(std::span(strokes).subspan(painted), raster, size.width, size.height);

    Image image = makeImage(std::move(pixels), ColorSpace::named(NamedColorSpace::linearGray));
    cache.storeBrushRaster(image, component.id, strokes, size.width, size.height);
    return image;
}

}  // namespace brisane
