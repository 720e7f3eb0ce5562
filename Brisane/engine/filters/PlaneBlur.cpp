#include "Brisane/engine/filters/PlaneBlur.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Brisane/engine/filters/GaussianKernels.h"
#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

using namespace gaussian;

namespace {

std::size_t roundedToBlocks(int count)
{
    return (std::size_t(std::max(count, 0)) + block - 1) / block * block;
}

bool blursNothing(double radius)
{
    return !isSizable(radius) || int(std::ceil(3 * radius)) <= 0;
}

// The sampled kernel of halo h over `target` from `source`, read through the clamp to
// `extent`. Per row of the target: the column pass over the columns of the extent the row
// pass reaches (its edge values repeated outward), then the row pass. Four neighbouring
// values make one block of the blocked convolution; the row pass reads a block at every value.
void directBlur(const Plane& source, const PixelRect& extent, double radius, const PixelRect& target, Plane& out,
                const ExecutionContext& context)
{
    const int h = int(std::ceil(3 * radius));
    const std::vector<float> weights = gaussianWeights(radius, h);
    const int taps = 2 * h + 1;
    const int xa = std::max(target.x - h, extent.x), xb = std::min(target.maxX() + h, extent.maxX());
    const int left = xa - (target.x - h), right = target.maxX() + h - xb;
    const int wide = xb - xa;
    const std::size_t wideBlocks = roundedToBlocks(wide) / block;
    const std::size_t outBlocks = roundedToBlocks(target.width) / block;
    const std::size_t lineLength =
        std::max(std::size_t(left) + block * wideBlocks, std::size_t(target.width + 2 * h)) + block;
    const std::size_t offset = std::size_t(xa - source.region().x);
    context.forEachBand(target, [&](const PixelRect& band) {
        thread_local std::vector<float> line;
        thread_local std::vector<const float*> rows;
        line.resize(lineLength);
        rows.resize(std::size_t(taps));
        for (int y = band.y; y < band.maxY(); ++y) {
            for (int k = 0; k < taps; ++k)
                rows[std::size_t(k)] = source.row(std::clamp(y - h + k, extent.y, extent.maxY() - 1)) + offset;
            float* columns = line.data() + left;
            convolve(columns, [&](int k, std::size_t x) { return rows[std::size_t(k)] + block * x; }, weights.data(),
                     taps, wideBlocks);
            std::fill(line.begin(), line.begin() + left, columns[0]);
            std::fill(columns + wide, columns + wide + right, columns[wide - 1]);
            const float* l = line.data();
            convolve(out.row(y), [l](int k, std::size_t x) { return l + block * x + std::size_t(k); }, weights.data(),
                     taps, outBlocks);
        }
    });
}

// The coarse grid: cell means through the clamp, the sampled kernel on the cells, bilinear
// interpolation back to the target's pixels.
void gridBlur(const Plane& source, const PixelRect& extent, double radius, const PixelRect& target, Plane& out,
              const ExecutionContext& context)
{
    const CoarseGrid g(radius);
    const int hs = int(std::ceil(3 * g.smallRadius));
    const PixelRect under = g.cellsUnder(target);
    const PixelRect cells = under.outset(hs, hs);
    Plane means(cells);
    const double scale = 1.0 / (double(g.f) * g.f);
    const PixelRect& e = extent;
    // A cell reads f × f source values: the bands of cell rows are sized by what they read (a
    // band as tall as one of pixels would hold the whole grid and leave the other threads idle).
    const PixelRect weighed{cells.x, cells.y, cells.width * g.f * g.f, cells.height};
    context.forEachBand(weighed, [&](const PixelRect& band) {
        for (int j = band.y; j < band.maxY(); ++j) {
            float* dst = means.row(j);
            const ClampedRun rows(j * g.f, g.f, e.y, e.maxY());
            for (int i = cells.x; i < cells.maxX(); ++i) {
                const ClampedRun columns(i * g.f, g.f, e.x, e.maxX());
                auto rowSum = [&](int y) {
                    const float* r = source.row(y);
                    const int x0 = source.region().x;
                    return columns.sum<double>([r, x0](int x) { return double(r[x - x0]); }, e.x, e.maxX());
                };
                dst[i - cells.x] = float(rows.sum<double>(rowSum, e.y, e.maxY()) * scale);
            }
        }
    });
    Plane small(under);
    directBlur(means, cells, g.smallRadius, under, small, context);
    const std::vector<CoarseGrid::Sample> columns = g.samplesAlong(target.x, target.width);
    context.forEachBand(target, [&](const PixelRect& band) {
        for (int y = band.y; y < band.maxY(); ++y) {
            const int j = g.cellBelow(y);
            const float fy = g.fraction(y, j);
            const float* bottom = small.row(j);
            const float* top = small.row(j + 1);
            float* dst = out.row(y);
            for (std::size_t x = 0; x < std::size_t(target.width); ++x) {
                const std::size_t c = std::size_t(columns[x].cell - under.x);
                const float fx = columns[x].fraction;
                const float b = bottom[c] * (1 - fx) + bottom[c + 1] * fx;
                const float t = top[c] * (1 - fx) + top[c + 1] * fx;
                dst[x] = b * (1 - fy) + t * fy;
            }
        }
    });
}

}  // namespace

Plane::Plane(const PixelRect& region)
    : region_(region), stride_(roundedToBlocks(region.width) + block),
      values_(stride_ * std::size_t(std::max(region.height, 0)), false)
{
    for (int y = region.y; y < region.maxY(); ++y)
        std::fill(row(y) + std::max(region.width, 0), row(y) + stride_, 0.0f);
}

PixelRect planeBlurSourceRegion(double radius, const PixelRect& target, const PixelRect& extent)
{
    if (target.isEmpty())
        return {};
    if (blursNothing(radius))
        return clampedInto(target, extent);
    if (radius <= directLimit) {
        const int h = int(std::ceil(3 * radius));
        return clampedInto(target.outset(h, h), extent);
    }
    const CoarseGrid g(radius);
    const int hs = int(std::ceil(3 * g.smallRadius));
    return clampedInto(g.pixelsOf(g.cellsUnder(target).outset(hs, hs)), extent);
}

Plane planeGaussianBlurClampedToExtent(const Plane& source, const PixelRect& extent, double radius,
                                       const PixelRect& target, const ExecutionContext& context)
{
    Plane out(target);
    if (target.isEmpty())
        return out;
    if (blursNothing(radius)) {
        for (int y = target.y; y < target.maxY(); ++y)
            for (int x = target.x; x < target.maxX(); ++x)
                out.row(y)[x - target.x] = source.at(x, y);
    } else if (radius <= directLimit) {
        directBlur(source, extent, radius, target, out, context);
    } else {
        gridBlur(source, extent, radius, target, out, context);
    }
    return out;
}

}  // namespace brisane
