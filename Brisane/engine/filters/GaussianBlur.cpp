#include "Brisane/engine/filters/GaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

namespace {

// One pixel as one 16-byte vector: each tap is a single multiply and add per pixel, the same
// operations in the same order (taps in ascending order, starting from 0) for every pixel, so
// results never depend on where a row or band starts.
typedef float Pixel4 __attribute__((vector_size(16)));

inline Pixel4 load(const float* p)
{
    Pixel4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Pixel4 v) { std::memcpy(p, &v, sizeof v); }

// Both passes work on blocks of four pixels with four accumulators: each tap's weight is
// broadcast once per block instead of once per pixel, and the column pass keeps its sums in
// registers instead of adding into the output row once per tap. Every pixel still sees the
// same operations in the same order (0, then the taps in ascending order), so the bits are
// those of the plain per-pixel loops. Callgrind, 600 × 400 float RGBA, radius 4 (25 taps) on
// one thread: 553 instructions per pixel with per-pixel loops, 316 with blocks (both passes
// in the row-first order of the time).
constexpr std::size_t block = 4;

// dst[x] = Σ_k w_k · tap(k, x) for `count` pixels, accumulated in registers; `tap(k, x)`
// points at the four floats of tap k for output pixel x, and advances by 4 floats with x.
template <class Tap>
inline void convolve(float* __restrict dst, Tap tap, const float* weights, int taps, std::size_t count)
{
    std::size_t x = 0;
    for (; x + block <= count; x += block) {
        Pixel4 a0 = {0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
        for (int k = 0; k < taps; ++k) {
            const float w = weights[k];
            const Pixel4 weight = {w, w, w, w};
            const float* s = tap(k, x);
            a0 += weight * load(s);
            a1 += weight * load(s + 4);
            a2 += weight * load(s + 8);
            a3 += weight * load(s + 12);
        }
        store(dst + 4 * x, a0);
        store(dst + 4 * x + 4, a1);
        store(dst + 4 * x + 8, a2);
        store(dst + 4 * x + 12, a3);
    }
    for (; x < count; ++x) {
        Pixel4 acc = {0, 0, 0, 0};
        for (int k = 0; k < taps; ++k) {
            const float w = weights[k];
            acc += Pixel4{w, w, w, w} * load(tap(k, x));
        }
        store(dst + 4 * x, acc);
    }
}

// Row pass: dst[x] = Σ_k w_k · src[x + k].
inline void convolveRow(float* __restrict dst, const float* __restrict src, const float* weights, int taps, std::size_t count)
{
    convolve(dst, [src](int k, std::size_t x) { return src + 4 * (x + std::size_t(k)); }, weights, taps, count);
}

// Column pass: dst[x] = Σ_k w_k · rows[k][x].
inline void convolveColumns(float* __restrict dst, const float* const* rows, const float* weights, int taps, std::size_t count)
{
    convolve(dst, [rows](int k, std::size_t x) { return rows[k] + 4 * x; }, weights, taps, count);
}

class GaussianBlurNode final : public AreaNode {
public:
    GaussianBlurNode(const RenderImage& input, int halo, std::vector<float> weights)
        : AreaNode({input}, input.extent().outset(halo, halo)), halo_(halo), weights_(std::move(weights))
    {
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override { return region.outset(halo_, halo_); }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const ConstBand& in = inputs[0];
        const int h = halo_;
        const std::size_t floats = std::size_t(out.region.width) * 4;
        const int taps = 2 * h + 1;
        // Column pass first, then the row pass: for each output row the 2h + 1 input rows are
        // summed down into one row of width + 2h pixels, which the row pass then sums across.
        // Nothing is computed twice (the row-first order recomputed every band's vertical halo,
        // half as many rows again), and a thread's scratch is that one row. Callgrind, 600 × 400,
        // radius 4: 316 instructions per pixel row-first, 258 column-first.
        context.forEachBand(out.region, [&](const PixelRect& band) {
            thread_local std::vector<float> column;
            thread_local std::vector<const float*> rows;
            const std::size_t wide = std::size_t(out.region.width + 2 * h);
            column.resize(4 * wide);
            rows.resize(std::size_t(taps));
            for (int y = band.y; y < band.maxY(); ++y) {
                for (int k = 0; k < taps; ++k)
                    rows[std::size_t(k)] = in.pixel(out.region.x - h, y - h + k);
                convolveColumns(column.data(), rows.data(), weights_.data(), taps, wide);
                convolveRow(out.row(y), column.data(), weights_.data(), taps, floats / 4);
            }
        });
    }

private:
    int halo_;
    std::vector<float> weights_;
};


int floorDiv(int a, int b)
{
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// Box average over cells of f × f pixels aligned to multiples of f: output pixel (i, j) is the
// mean of input pixels [i f, (i + 1) f) × [j f, (j + 1) f), summed rows then columns in
// ascending order. Outside the input's extent pixels count as zero.
class BoxDownsampleNode final : public AreaNode {
public:
    BoxDownsampleNode(const RenderImage& input, int factor, const PixelRect& extent)
        : AreaNode({input}, extent), f_(factor)
    {
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override
    {
        if (region.isEmpty())
            return {};
        return {region.x * f_, region.y * f_, region.width * f_, region.height * f_};
    }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const ConstBand& in = inputs[0];
        const float scale = 1.0f / float(f_ * f_);
        context.forEachBand(out.region, [&](const PixelRect& band) {
            for (int j = band.y; j < band.maxY(); ++j) {
                float* dst = out.row(j);
                for (int i = out.region.x; i < out.region.maxX(); ++i) {
                    Pixel4 acc = {0, 0, 0, 0};
                    for (int y = j * f_; y < (j + 1) * f_; ++y) {
                        const float* src = in.pixel(i * f_, y);
                        for (int x = 0; x < f_; ++x)
                            acc += load(src + 4 * x);
                    }
                    store(dst + 4 * (i - out.region.x), acc * Pixel4{scale, scale, scale, scale});
                }
            }
        });
    }

private:
    int f_;
};

// Bilinear interpolation from a grid of cells of f × f pixels (cell (i, j) centred at
// ((i + 0.5) f, (j + 0.5) f)) back to pixels.
class GridUpsampleNode final : public AreaNode {
public:
    GridUpsampleNode(const RenderImage& input, int factor, const PixelRect& extent)
        : AreaNode({input}, extent), f_(factor)
    {
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override
    {
        if (region.isEmpty())
            return {};
        int i0 = cellBelow(region.x), i1 = cellBelow(region.maxX() - 1) + 1;
        int j0 = cellBelow(region.y), j1 = cellBelow(region.maxY() - 1) + 1;
        return {i0, j0, i1 - i0 + 1, j1 - j0 + 1};
    }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const ConstBand& in = inputs[0];
        context.forEachBand(out.region, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                const int j = cellBelow(y);
                const float fy = fraction(y, j);
                const Pixel4 wy1 = {fy, fy, fy, fy}, wy0 = Pixel4{1, 1, 1, 1} - wy1;
                float* dst = out.row(y);
                for (int x = out.region.x; x < out.region.maxX(); ++x) {
                    const int i = cellBelow(x);
                    const float fx = fraction(x, i);
                    const Pixel4 wx1 = {fx, fx, fx, fx}, wx0 = Pixel4{1, 1, 1, 1} - wx1;
                    Pixel4 bottom = load(in.pixel(i, j)) * wx0 + load(in.pixel(i + 1, j)) * wx1;
                    Pixel4 top = load(in.pixel(i, j + 1)) * wx0 + load(in.pixel(i + 1, j + 1)) * wx1;
                    store(dst + 4 * (x - out.region.x), bottom * wy0 + top * wy1);
                }
            }
        });
    }

private:
    // The cell whose centre is at or left of (below) the pixel centre p + 0.5.
    int cellBelow(int p) const { return floorDiv(2 * p + 1 - f_, 2 * f_); }
    float fraction(int p, int cell) const { return float((p + 0.5) / f_ - 0.5 - cell); }
    int f_;
};

RenderImage boxDownsampled(const RenderImage& input, int f)
{
    const PixelRect& e = input.extent();
    PixelRect extent = PixelRect::infinite();
    if (!e.isInfinite()) {
        int x0 = floorDiv(e.x, f), y0 = floorDiv(e.y, f);
        int x1 = floorDiv(e.maxX() + f - 1, f), y1 = floorDiv(e.maxY() + f - 1, f);
        extent = {x0, y0, x1 - x0, y1 - y0};
    }
    return RenderImage(std::make_shared<BoxDownsampleNode>(input, f, extent));
}

RenderImage gridUpsampled(const RenderImage& input, int f, const PixelRect& extent)
{
    return RenderImage(std::make_shared<GridUpsampleNode>(input, f, extent));
}

}  // namespace

RenderImage gaussianBlurDirect(const RenderImage& input, double radius)
{
    if (input.isNull() || !std::isfinite(radius) || radius <= 0)
        return input;
    const int h = int(std::ceil(3 * radius));
    if (h <= 0)
        return input;
    std::vector<double> w(std::size_t(2 * h + 1));
    double sum = 0;
    for (int k = -h; k <= h; ++k)
        sum += w[std::size_t(k + h)] = std::exp(-double(k) * k / (2 * radius * radius));
    std::vector<float> weights;
    for (double v : w)
        weights.push_back(float(v / sum));
    return RenderImage(std::make_shared<GaussianBlurNode>(input, h, std::move(weights)));
}

RenderImage gaussianBlur(const RenderImage& input, double radius)
{
    constexpr double directLimit = 8;
    if (input.isNull() || !std::isfinite(radius) || radius <= directLimit)
        return gaussianBlurDirect(input, radius);
    int f = 1;
    while (radius / f > 4)
        f *= 2;
    const double variance = radius * radius - (double(f) * f - 1) / 12 - double(f) * f / 6;
    const double smallRadius = std::sqrt(variance) / f;
    const int h = int(std::ceil(3 * radius));
    PixelRect extent = input.extent().outset(h, h);
    RenderImage small = gaussianBlurDirect(boxDownsampled(input, f), smallRadius);
    return gridUpsampled(small, f, extent);
}

RenderImage gaussianBlurClampedToExtent(const RenderImage& input, double radius)
{
    return gaussianBlur(input.clampedToExtent(), radius).cropped(input.extent());
}

}  // namespace brisane
