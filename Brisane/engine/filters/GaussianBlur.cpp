#include "Brisane/engine/filters/GaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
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

// The part of `source` a read of `region` through a clamp to `source` touches: the region's
// corners moved onto the nearest pixels of the source (the clamp node's own input region).
PixelRect clampedInto(const PixelRect& region, const PixelRect& source)
{
    if (region.isEmpty() || source.isEmpty())
        return {};
    const int x0 = std::clamp(region.x, source.x, source.maxX() - 1);
    const int x1 = std::clamp(region.maxX() - 1, source.x, source.maxX() - 1);
    const int y0 = std::clamp(region.y, source.y, source.maxY() - 1);
    const int y1 = std::clamp(region.maxY() - 1, source.y, source.maxY() - 1);
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

inline Pixel4 times(Pixel4 v, int n)
{
    const float k = float(n);
    return v * Pixel4{k, k, k, k};
}

inline double times(double v, int n) { return v * n; }

// How a run of coordinates [start, start + count) reads through a clamp to [lo, hi): `before`
// of them read lo, the run [first, last) reads itself, and `after` read hi − 1. Sums over a
// cell of the coarse grid are taken this way, so a cell far larger than the image costs its
// pixels inside the image, not its area.
struct ClampedRun {
    int before, first, last, after;
    ClampedRun(int start, int count, int lo, int hi)
    {
        const int end = start + count;
        first = std::clamp(start, lo, hi);
        last = std::clamp(end, lo, hi);
        before = std::clamp(lo, start, end) - start;
        after = end - std::clamp(hi, start, end);
    }
    // Σ over the run of value(c) with c clamped: the ends once with their multiplicity, the
    // inner coordinates in ascending order.
    template <class T, class Value>
    T sum(Value value, int lo, int hi) const
    {
        T total{};
        if (before > 0)
            total += times(value(lo), before);
        for (int c = first; c < last; ++c)
            total += value(c);
        if (after > 0)
            total += times(value(hi - 1), after);
        return total;
    }
};

// The coarse grid of radii above 8: cells of f × f pixels (f = 2^k with radius / f in 2…4)
// aligned to multiples of f in image coordinates, a sampled Gaussian of σ' on the cells with
// f² σ'² = radius² − (f² − 1) / 12 − f² / 6 (the variance the box and the bilinear return add
// taken out), and the halo h = ceil(3 · radius) of the direct blur the grid stands for.
struct CoarseGrid {
    int f = 1;
    double smallRadius = 0;
    int halo = 0;

    explicit CoarseGrid(double radius)
    {
        while (radius / f > 4)
            f *= 2;
        const double variance = radius * radius - (double(f) * f - 1) / 12 - double(f) * f / 6;
        smallRadius = std::sqrt(variance) / f;
        halo = int(std::ceil(3 * radius));
    }

    // The cell whose centre is at or left of (below) the pixel centre p + 0.5.
    int cellBelow(int p) const { return floorDiv(2 * p + 1 - f, 2 * f); }
    // Where the pixel centre lies between that cell's centre and the next one's.
    float fraction(int p, int cell) const { return float((p + 0.5) / f - 0.5 - cell); }
    // The cells the bilinear return to `region` reads.
    PixelRect cellsUnder(const PixelRect& region) const
    {
        if (region.isEmpty())
            return {};
        const int i0 = cellBelow(region.x), i1 = cellBelow(region.maxX() - 1) + 1;
        const int j0 = cellBelow(region.y), j1 = cellBelow(region.maxY() - 1) + 1;
        return {i0, j0, i1 - i0 + 1, j1 - j0 + 1};
    }
    // The cells of pixel rectangle `extent` (every cell it touches).
    PixelRect cellsCovering(const PixelRect& extent) const
    {
        const int x0 = floorDiv(extent.x, f), y0 = floorDiv(extent.y, f);
        const int x1 = floorDiv(extent.maxX() + f - 1, f), y1 = floorDiv(extent.maxY() + f - 1, f);
        return {x0, y0, x1 - x0, y1 - y0};
    }
    PixelRect pixelsOf(const PixelRect& cells) const
    {
        if (cells.isEmpty())
            return {};
        return {cells.x * f, cells.y * f, cells.width * f, cells.height * f};
    }
};

// Weights exp(−k² / (2 radius²)) for k = −h…h, normalised to sum 1 (in double, stored as floats).
std::vector<float> gaussianWeights(double radius, int h)
{
    std::vector<double> w(std::size_t(2 * h + 1));
    double sum = 0;
    for (int k = -h; k <= h; ++k)
        sum += w[std::size_t(k + h)] = std::exp(-double(k) * k / (2 * radius * radius));
    std::vector<float> weights;
    weights.reserve(w.size());
    for (double v : w)
        weights.push_back(float(v / sum));
    return weights;
}

bool isSizable(double radius)
{
    return std::isfinite(radius) && radius > 0 && radius <= maximumBlurRadius;
}

// Box average over cells of f × f pixels aligned to multiples of f: output pixel (i, j) is the
// mean of input pixels [i f, (i + 1) f) × [j f, (j + 1) f), summed rows then columns in
// ascending order. Outside the input's extent pixels count as zero, or, with a clamp source,
// take the nearest pixel of that rectangle (the clamp read through: the same sums as a box
// over the clamped input, without a clamped copy of the input around it).
class BoxDownsampleNode final : public AreaNode {
public:
    BoxDownsampleNode(const RenderImage& input, int factor, const PixelRect& extent,
                      std::optional<PixelRect> clampSource = std::nullopt)
        : AreaNode({input}, extent), f_(factor), clampSource_(clampSource)
    {
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override
    {
        if (region.isEmpty())
            return {};
        const PixelRect pixels{region.x * f_, region.y * f_, region.width * f_, region.height * f_};
        return clampSource_ ? clampedInto(pixels, *clampSource_) : pixels;
    }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const ConstBand& in = inputs[0];
        const float scale = 1.0f / (float(f_) * float(f_));
        context.forEachBand(out.region, [&](const PixelRect& band) {
            for (int j = band.y; j < band.maxY(); ++j) {
                float* dst = out.row(j);
                for (int i = out.region.x; i < out.region.maxX(); ++i) {
                    const PixelRect cell{i * f_, j * f_, f_, f_};
                    const Pixel4 sum = !clampSource_ || clampSource_->contains(cell) ? plainSum(in, cell)
                                                                                   : clampedSum(in, cell);
                    store(dst + 4 * (i - out.region.x), sum * Pixel4{scale, scale, scale, scale});
                }
            }
        });
    }

private:
    // Every pixel of the cell, rows then columns ascending, into one accumulator.
    static Pixel4 plainSum(const ConstBand& in, const PixelRect& cell)
    {
        Pixel4 acc = {0, 0, 0, 0};
        for (int y = cell.y; y < cell.maxY(); ++y) {
            const float* src = in.pixel(cell.x, y);
            for (int x = 0; x < cell.width; ++x)
                acc += load(src + 4 * x);
        }
        return acc;
    }

    // A cell reaching outside the clamp source: each row's sum through the clamp, then the
    // rows' sums through the clamp.
    Pixel4 clampedSum(const ConstBand& in, const PixelRect& cell) const
    {
        const PixelRect& s = *clampSource_;
        const ClampedRun columns(cell.x, cell.width, s.x, s.maxX());
        const ClampedRun rows(cell.y, cell.height, s.y, s.maxY());
        auto rowSum = [&](int y) {
            return columns.sum<Pixel4>([&](int x) { return load(in.pixel(x, y)); }, s.x, s.maxX());
        };
        return rows.sum<Pixel4>(rowSum, s.y, s.maxY());
    }

    int f_;
    std::optional<PixelRect> clampSource_;
};

// Bilinear interpolation from a grid of cells of f × f pixels (cell (i, j) centred at
// ((i + 0.5) f, (j + 0.5) f)) back to pixels.
class GridUpsampleNode final : public AreaNode {
public:
    GridUpsampleNode(const RenderImage& input, const CoarseGrid& grid, const PixelRect& extent)
        : AreaNode({input}, extent), grid_(grid)
    {
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override { return grid_.cellsUnder(region); }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const ConstBand& in = inputs[0];
        context.forEachBand(out.region, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                const int j = grid_.cellBelow(y);
                const float fy = grid_.fraction(y, j);
                const Pixel4 wy1 = {fy, fy, fy, fy}, wy0 = Pixel4{1, 1, 1, 1} - wy1;
                float* dst = out.row(y);
                for (int x = out.region.x; x < out.region.maxX(); ++x) {
                    const int i = grid_.cellBelow(x);
                    const float fx = grid_.fraction(x, i);
                    const Pixel4 wx1 = {fx, fx, fx, fx}, wx0 = Pixel4{1, 1, 1, 1} - wx1;
                    Pixel4 bottom = load(in.pixel(i, j)) * wx0 + load(in.pixel(i + 1, j)) * wx1;
                    Pixel4 top = load(in.pixel(i, j + 1)) * wx0 + load(in.pixel(i + 1, j + 1)) * wx1;
                    store(dst + 4 * (x - out.region.x), bottom * wy0 + top * wy1);
                }
            }
        });
    }

private:
    CoarseGrid grid_;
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

// One float per pixel over `region`, each row padded with zeros to whole blocks of four and one
// block more, so the blocked convolution may read a block past the last pixel.
class Plane {
public:
    explicit Plane(const PixelRect& region)
        : region_(region), stride_(roundedToBlocks(region.width) + block),
          values_(stride_ * std::size_t(std::max(region.height, 0)), 0.0f)
    {
    }
    const PixelRect& region() const { return region_; }
    float* row(int y) { return values_.data() + std::size_t(y - region_.y) * stride_; }
    const float* row(int y) const { return values_.data() + std::size_t(y - region_.y) * stride_; }
    static std::size_t roundedToBlocks(int width) { return (std::size_t(std::max(width, 0)) + block - 1) / block * block; }

private:
    PixelRect region_;
    std::size_t stride_;
    std::vector<float> values_;
};

// The sampled Gaussian (weights of taps 2h + 1) of one plane: `source` covers `region` grown
// by h on every side; `emit(y, values)` receives each blurred row of `region`, values[i] for
// pixel region.x + i. Columns first, then the row: four neighbouring values of the plane make
// one block of the convolution, so the column pass is the four-channel one, and the row pass
// reads a block starting at every value (value x + k for tap k) instead of every pixel.
template <class Emit>
void blurPlane(const Plane& source, const PixelRect& region, const std::vector<float>& weights, int h,
               const ExecutionContext& context, Emit emit)
{
    const int taps = 2 * h + 1;
    const std::size_t wideBlocks = Plane::roundedToBlocks(region.width + 2 * h) / block;
    const std::size_t outBlocks = Plane::roundedToBlocks(region.width) / block;
    const std::size_t offset = std::size_t(region.x - h - source.region().x);
    context.forEachBand(region, [&](const PixelRect& band) {
        thread_local std::vector<float> column;
        thread_local std::vector<float> row;
        thread_local std::vector<const float*> rows;
        column.resize(block * wideBlocks + block);
        std::fill(column.end() - block, column.end(), 0.0f);
        row.resize(block * outBlocks);
        rows.resize(std::size_t(taps));
        for (int y = band.y; y < band.maxY(); ++y) {
            for (int k = 0; k < taps; ++k)
                rows[std::size_t(k)] = source.row(y - h + k) + offset;
            convolve(column.data(), [&](int k, std::size_t x) { return rows[std::size_t(k)] + block * x; },
                     weights.data(), taps, wideBlocks);
            const float* c = column.data();
            convolve(row.data(), [c](int k, std::size_t x) { return c + block * x + std::size_t(k); }, weights.data(),
                     taps, outBlocks);
            emit(y, row.data());
        }
    });
}

inline float lumaOf(const float* p)
{
    return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
}

// The luma of the input, clamped to its extent, blurred on one plane; see
// lumaGaussianBlurClampedToExtent. Radii up to 8 blur the plane of the region's pixels and
// halo; larger ones average the luma over the coarse grid's cells (in double precision, rows
// then columns ascending), blur the cells and interpolate back, as gaussianBlur does.
class LumaBlurNode final : public AreaNode {
public:
    LumaBlurNode(const RenderImage& input, double radius)
        : AreaNode({input}, input.extent()), source_(input.extent())
    {
        if (radius <= 8) {
            halo_ = int(std::ceil(3 * radius));
            weights_ = gaussianWeights(radius, halo_);
        } else {
            grid_ = CoarseGrid(radius);
            halo_ = int(std::ceil(3 * grid_->smallRadius));
            weights_ = gaussianWeights(grid_->smallRadius, halo_);
        }
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override
    {
        return clampedInto(neededPixels(region), source_);
    }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const ConstBand& input = inputs[0];
        auto clampedPixel = [&](int x, int y) {
            return input.pixel(std::clamp(x, source_.x, source_.maxX() - 1), std::clamp(y, source_.y, source_.maxY() - 1));
        };
        auto writeGrey = [&out](int y, int x, float v) { store(out.pixel(x, y), Pixel4{v, v, v, 1}); };
        if (!grid_) {
            const PixelRect needed = out.region.outset(halo_, halo_);
            Plane plane(needed);
            context.forEachBand(needed, [&](const PixelRect& band) {
                for (int y = band.y; y < band.maxY(); ++y) {
                    float* dst = plane.row(y);
                    for (int x = needed.x; x < needed.maxX(); ++x)
                        dst[x - needed.x] = lumaOf(clampedPixel(x, y));
                }
            });
            blurPlane(plane, out.region, weights_, halo_, context, [&](int y, const float* values) {
                for (int x = out.region.x; x < out.region.maxX(); ++x)
                    writeGrey(y, x, values[x - out.region.x]);
            });
            return;
        }
        const CoarseGrid& g = *grid_;
        const PixelRect under = g.cellsUnder(out.region);
        const PixelRect cells = under.outset(halo_, halo_);
        Plane averages(cells);
        const double scale = 1.0 / (double(g.f) * g.f);
        const PixelRect& s = source_;
        const ConstBand& band0 = inputs[0];
        context.forEachBand(cells, [&](const PixelRect& band) {
            for (int j = band.y; j < band.maxY(); ++j) {
                float* dst = averages.row(j);
                const ClampedRun rows(j * g.f, g.f, s.y, s.maxY());
                for (int i = cells.x; i < cells.maxX(); ++i) {
                    const ClampedRun columns(i * g.f, g.f, s.x, s.maxX());
                    auto rowSum = [&](int y) {
                        return columns.sum<double>([&](int x) { return double(lumaOf(band0.pixel(x, y))); }, s.x,
                                                   s.maxX());
                    };
                    dst[i - cells.x] = float(rows.sum<double>(rowSum, s.y, s.maxY()) * scale);
                }
            }
        });
        Plane blurred(under);
        blurPlane(averages, under, weights_, halo_, context, [&](int j, const float* values) {
            std::copy(values, values + under.width, blurred.row(j));
        });
        context.forEachBand(out.region, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                const int j = g.cellBelow(y);
                const float fy = g.fraction(y, j);
                const float* bottom = blurred.row(j);
                const float* top = blurred.row(j + 1);
                for (int x = out.region.x; x < out.region.maxX(); ++x) {
                    const int i = g.cellBelow(x);
                    const float fx = g.fraction(x, i);
                    const std::size_t c = std::size_t(i - under.x);
                    const float b = bottom[c] * (1 - fx) + bottom[c + 1] * fx;
                    const float t = top[c] * (1 - fx) + top[c + 1] * fx;
                    writeGrey(y, x, b * (1 - fy) + t * fy);
                }
            }
        });
    }

private:
    PixelRect neededPixels(const PixelRect& region) const
    {
        if (region.isEmpty())
            return {};
        if (!grid_)
            return region.outset(halo_, halo_);
        return grid_->pixelsOf(grid_->cellsUnder(region).outset(halo_, halo_));
    }

    PixelRect source_;
    std::optional<CoarseGrid> grid_;
    int halo_ = 0;  // of the plane blur: in pixels, or in cells on the coarse grid
    std::vector<float> weights_;
};

// The unblurred luma as grey, alpha 1 (the luma blur of a radius that reaches no neighbour).
class LumaNode final : public PointNode {
public:
    explicit LumaNode(const RenderImage& input) : PointNode({input}, input.extent()) {}
    void run(std::span<const ConstBand> inputs, const Band& out) const override
    {
        for (int y = out.region.y; y < out.region.maxY(); ++y) {
            const float* src = inputs[0].row(y);
            float* dst = out.row(y);
            for (int i = 0; i < out.region.width; ++i) {
                const float v = lumaOf(src + 4 * i);
                store(dst + 4 * i, Pixel4{v, v, v, 1});
            }
        }
    }
};

}  // namespace

RenderImage gaussianBlurDirect(const RenderImage& input, double radius)
{
    if (input.isNull() || !isSizable(radius))
        return input;
    const int h = int(std::ceil(3 * radius));
    if (h <= 0)
        return input;
    return RenderImage(std::make_shared<GaussianBlurNode>(input, h, gaussianWeights(radius, h)));
}

namespace {

constexpr double directLimit = 8;

RenderImage gridUpsampled(const RenderImage& input, const CoarseGrid& grid, const PixelRect& extent)
{
    return RenderImage(std::make_shared<GridUpsampleNode>(input, grid, extent));
}

}  // namespace

RenderImage gaussianBlur(const RenderImage& input, double radius)
{
    if (input.isNull() || !isSizable(radius) || radius <= directLimit)
        return gaussianBlurDirect(input, radius);
    const CoarseGrid grid(radius);
    RenderImage small = gaussianBlurDirect(boxDownsampled(input, grid.f), grid.smallRadius);
    return gridUpsampled(small, grid, input.extent().outset(grid.halo, grid.halo));
}

// On the coarse grid every cell wholly outside the extent averages the same edge pixels as the
// nearest cell of the ring around the extent's cells (its rows, or columns, repeat the same
// edge values in the same order), so the cells are computed over the extent and that ring
// only, and clamped to it: the same bits as the box of the clamped input, while the clamped
// input itself is never materialised (a radius of the image's size made it 25 times the image).
RenderImage gaussianBlurClampedToExtent(const RenderImage& input, double radius)
{
    const PixelRect& extent = input.extent();
    if (input.isNull() || !isSizable(radius) || int(std::ceil(3 * radius)) <= 0)
        return input;
    if (extent.isInfinite() || extent.isEmpty() || radius <= directLimit)
        return gaussianBlur(input.clampedToExtent(), radius).cropped(extent);
    const CoarseGrid grid(radius);
    const PixelRect cells = grid.cellsCovering(extent).outset(1, 1);
    RenderImage averages(std::make_shared<BoxDownsampleNode>(input, grid.f, cells, extent));
    RenderImage small = gaussianBlurDirect(averages.clampedToExtent(), grid.smallRadius);
    return gridUpsampled(small, grid, extent.outset(grid.halo, grid.halo)).cropped(extent);
}

RenderImage lumaGaussianBlurClampedToExtent(const RenderImage& input, double radius)
{
    if (input.isNull() || input.extent().isEmpty() || input.extent().isInfinite())
        return input;
    if (!isSizable(radius) || int(std::ceil(3 * radius)) <= 0)
        return RenderImage(std::make_shared<LumaNode>(input));
    return RenderImage(std::make_shared<LumaBlurNode>(input, radius));
}

}  // namespace brisane
