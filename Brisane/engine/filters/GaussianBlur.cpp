#include "Brisane/engine/filters/GaussianBlur.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "Brisane/engine/filters/GaussianKernels.h"
#include "Brisane/engine/filters/PlaneBlur.h"
#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

using namespace gaussian;

namespace {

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
        const std::vector<CoarseGrid::Sample> columns = grid_.samplesAlong(out.region.x, out.region.width);
        context.forEachBand(out.region, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                const int j = grid_.cellBelow(y);
                const float fy = grid_.fraction(y, j);
                const Pixel4 wy1 = {fy, fy, fy, fy}, wy0 = Pixel4{1, 1, 1, 1} - wy1;
                float* dst = out.row(y);
                for (int x = out.region.x; x < out.region.maxX(); ++x) {
                    const int i = columns[std::size_t(x - out.region.x)].cell;
                    const float fx = columns[std::size_t(x - out.region.x)].fraction;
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

inline float lumaOf(const float* p)
{
    return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
}

// The luma of the input, clamped to its extent, blurred on one plane: the plane of the luma
// over what the blur reads, blurred through the clamp (PlaneBlur.h), written back as grey.
class LumaBlurNode final : public AreaNode {
public:
    LumaBlurNode(const RenderImage& input, double radius)
        : AreaNode({input}, input.extent()), radius_(radius)
    {
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override
    {
        return planeBlurSourceRegion(radius_, region.intersection(extent()), extent());
    }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const ConstBand& in = inputs[0];
        Plane luma(planeBlurSourceRegion(radius_, out.region, extent()));
        const PixelRect& l = luma.region();
        context.forEachBand(l, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                const float* src = in.pixel(l.x, y);
                float* dst = luma.row(y);
                for (int i = 0; i < l.width; ++i)
                    dst[i] = lumaOf(src + 4 * i);
            }
        });
        const Plane blurred = planeGaussianBlurClampedToExtent(luma, extent(), radius_, out.region, context);
        context.forEachBand(out.region, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                const float* src = blurred.row(y);
                float* dst = out.row(y);
                for (int i = 0; i < out.region.width; ++i)
                    store(dst + 4 * i, Pixel4{src[i], src[i], src[i], 1});
            }
        });
    }

private:
    double radius_;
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
