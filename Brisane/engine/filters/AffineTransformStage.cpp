#include "Brisane/engine/filters/AffineTransformStage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Brisane/engine/pipeline/Pixel4.h"
#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

namespace {

using pixel4::Pixel4;

// Where output position p (a column or a row) samples its input along one axis of a transform
// without rotation or shear: s = scale · (p + 0.5) + offset − 0.5, its whole part and fraction,
// and whether the whole part lies where the bilinear samples can reach the input region
// [low, high) at all.
struct AxisSample {
    int whole = 0;
    float fraction = 0;
    bool reaches = false;
};

std::vector<AxisSample> axisSamples(int first, int count, double scale, double offset, int low, int high)
{
    std::vector<AxisSample> samples(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const double s = (scale * (first + i + 0.5) + offset) - 0.5;
        const double whole = std::floor(s);
        AxisSample& sample = samples[std::size_t(i)];
        sample.reaches = std::isfinite(whole) && !(whole < low - 1) && !(whole > high);
        if (!sample.reaches)
            continue;
        sample.whole = int(whole);
        sample.fraction = float(s - whole);
    }
    return samples;
}

class AffineTransformNode final : public AreaNode {
public:
    AffineTransformNode(const RenderImage& input, const AffineTransform& transform, const PixelRect& extent)
        : AreaNode({input}, extent), inverse_(transform.inverted())
    {
        const AffineTransform& t = transform;
        shift_ = t.a == 1 && t.b == 0 && t.c == 0 && t.d == 1 && t.tx == std::floor(t.tx) && t.ty == std::floor(t.ty);
        dx_ = shift_ ? int(t.tx) : 0;
        dy_ = shift_ ? int(t.ty) : 0;
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override
    {
        if (region.isEmpty())
            return {};
        if (shift_)
            return region.offsetBy(-dx_, -dy_);
        // Only what lies inside the input's extent: outside it the samples are transparent anyway
        // (the kernel reads what is outside the region as zero), and an input already held in
        // memory is then read where it lies.
        return PixelRect::covering(inverse_.apply(region.rect())).outset(2, 2).intersection(inputs()[0].extent());
    }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const ConstBand& in = inputs[0];
        if (shift_) {
            context.forEachBand(out.region, [&](const PixelRect& band) {
                for (int y = band.y; y < band.maxY(); ++y)
                    std::memcpy(out.row(y), in.pixel(out.region.x - dx_, y - dy_), sizeof(float) * 4 * std::size_t(out.region.width));
            });
            return;
        }
        const PixelRect& r = in.region;
        auto fetch = [&](int x, int y, int c) -> float {
            return r.contains(x, y) ? in.pixel(x, y)[c] : 0.0f;
        };
        // The samples of every pixel, from the four nearest: all inside the input, read where
        // they lie, the four channels at once; otherwise channel by channel, zero outside.
        auto sample = [&](int x0, int y0, float fx, float fy, float* o) {
            if (x0 >= r.x && x0 + 1 < r.maxX() && y0 >= r.y && y0 + 1 < r.maxY()) {
                const float* p0 = in.pixel(x0, y0);
                const float* p1 = in.pixel(x0, y0 + 1);
                const Pixel4 wx = pixel4::splat(1 - fx), ex = pixel4::splat(fx);
                const Pixel4 top = pixel4::load(p0) * wx + pixel4::load(p0 + 4) * ex;
                const Pixel4 bottom = pixel4::load(p1) * wx + pixel4::load(p1 + 4) * ex;
                pixel4::store(o, top * pixel4::splat(1 - fy) + bottom * pixel4::splat(fy));
                return;
            }
            for (int c = 0; c < 4; ++c) {
                float top = fetch(x0, y0, c) * (1 - fx) + fetch(x0 + 1, y0, c) * fx;
                float bottom = fetch(x0, y0 + 1, c) * (1 - fx) + fetch(x0 + 1, y0 + 1, c) * fx;
                o[c] = top * (1 - fy) + bottom * fy;
            }
        };
        const AffineTransform& t = inverse_;
        if (t.b == 0 && t.c == 0) {
            // Without rotation or shear a column samples the same input column in every row and a
            // row the same input row: each is found once (the mapping of every pixel in double
            // precision was most of the time of a downscale, as the dehaze evidence's). With b = c
            // = 0 the terms c · y and b · x are zeros, which change neither coordinate.
            const std::vector<AxisSample> columns =
                axisSamples(out.region.x, out.region.width, t.a, t.tx, r.x, r.maxX());
            const std::vector<AxisSample> rows = axisSamples(out.region.y, out.region.height, t.d, t.ty, r.y, r.maxY());
            context.forEachBand(out.region, [&](const PixelRect& band) {
                for (int y = band.y; y < band.maxY(); ++y) {
                    const AxisSample& row = rows[std::size_t(y - out.region.y)];
                    float* dst = out.row(y);
                    for (int i = 0; i < out.region.width; ++i) {
                        const AxisSample& column = columns[std::size_t(i)];
                        float* o = dst + 4 * i;
                        if (!row.reaches || !column.reaches)
                            o[0] = o[1] = o[2] = o[3] = 0;
                        else
                            sample(column.whole, row.whole, column.fraction, row.fraction, o);
                    }
                }
            });
            return;
        }
        context.forEachBand(out.region, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                float* dst = out.row(y);
                for (int x = out.region.x; x < out.region.maxX(); ++x) {
                    Point q = inverse_.apply(Point{x + 0.5, y + 0.5});
                    double sx = q.x - 0.5, sy = q.y - 0.5;
                    double fx0 = std::floor(sx), fy0 = std::floor(sy);
                    float* o = dst + 4 * (x - out.region.x);
                    if (!std::isfinite(fx0) || !std::isfinite(fy0) || fx0 < r.x - 1 || fx0 > r.maxX() || fy0 < r.y - 1 || fy0 > r.maxY()) {
                        o[0] = o[1] = o[2] = o[3] = 0;
                        continue;
                    }
                    sample(int(fx0), int(fy0), float(sx - fx0), float(sy - fy0), o);
                }
            }
        });
    }

private:
    AffineTransform inverse_;
    bool shift_ = false;
    int dx_ = 0, dy_ = 0;
};

}  // namespace

RenderImage transformed(const RenderImage& input, const AffineTransform& transform)
{
    if (input.isNull() || transform.isIdentity() || !transform.isInvertible())
        return input;
    for (double v : {transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty})
        if (!std::isfinite(v))
            return input;
    PixelRect extent = PixelRect::infinite();
    if (!input.extent().isInfinite()) {
        // Edges within a millionth of a pixel of a whole number are taken as whole: a quarter
        // turn computed with cos(π/2) ≈ 6e−17 must not grow the extent by a pixel.
        Rect box = transform.apply(input.extent().rect());
        auto snap = [](double v) { double r = std::round(v); return std::fabs(v - r) < 1e-6 ? r : v; };
        double x0 = snap(box.minX()), y0 = snap(box.minY()), x1 = snap(box.maxX()), y1 = snap(box.maxY());
        extent = PixelRect::covering(Rect{x0, y0, x1 - x0, y1 - y0});
    }
    return RenderImage(std::make_shared<AffineTransformNode>(input, transform, extent));
}

}  // namespace brisane
