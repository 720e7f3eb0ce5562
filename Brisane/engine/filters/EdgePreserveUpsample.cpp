/*
 * Enlarges a small image to the guide's extent, weighting small pixels by distance and by likeness
 * to the guide's brightness. A render first averages the guide's encoded luma under each small
 * cell it needs, then blends a 4 × 4 block of cells for every output pixel. The same cell and
 * footprint arithmetic decides which input regions are requested, so the requests and the reads
 * have to change together.
 */
#include "Brisane/engine/filters/EdgePreserveUpsample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Brisane/engine/filters/TransferCurves.h"
#include "Brisane/engine/pipeline/RenderNode.h"
#include "Brisane/engine/pipeline/Rgba.h"

namespace brisane {

namespace {

class EdgePreserveUpsampleNode final : public AreaNode {
public:
    EdgePreserveUpsampleNode(const RenderImage& guide, const RenderImage& small, double spatialSigma, double lumaSigma)
        : AreaNode({guide, small}, guide.extent()), guide_(guide.extent()), small_(small.extent()),
          sx_(double(small.extent().width) / guide.extent().width), sy_(double(small.extent().height) / guide.extent().height),
          spatial_(1.0 / (2 * spatialSigma * spatialSigma)), range_(1.0 / (2 * lumaSigma * lumaSigma))
    {
    }

    // The small image (index 1) supplies the cells that are blended. The guide must cover the
    // output pixels and also the full footprints of those cells, which reach further: with a guide
    // 8 wide and a small image 2 wide, pixel 0 uses cells 0 and 1, so guide columns 0 to 7 are
    // needed.
    PixelRect inputRegion(std::size_t index, const PixelRect& region) const override
    {
        PixelRect inside = region.intersection(guide_);
        if (inside.isEmpty())
            return {};
        PixelRect cells = smallCells(inside);
        if (index == 1)
            return cells;
        return footprint(cells).unionWith(inside).intersection(guide_);
    }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const ConstBand& guide = inputs[0];
        const ConstBand& small = inputs[1];
        const PixelRect cells = smallCells(out.region);
        // The guide luma of every small cell used, computed once.
        std::vector<float> cellLuma(std::size_t(cells.area()), 0.0f);
        // This pass fills cellLuma before the next one reads it; each cell writes only its own
        // slot.
        context.forEachBand(cells, [&](const PixelRect& band) {
            for (int j = band.y; j < band.maxY(); ++j)
                for (int i = cells.x; i < cells.maxX(); ++i) {
                    PixelRect area = footprint(PixelRect{i, j, 1, 1}).intersection(guide.region);
                    double sum = 0;
                    for (int y = area.y; y < area.maxY(); ++y)
                        for (int x = area.x; x < area.maxX(); ++x)
                            sum += encodedLuma(guide.pixel(x, y));
                    cellLuma[std::size_t(j - cells.y) * std::size_t(cells.width) + std::size_t(i - cells.x)] =
                        area.isEmpty() ? 0.0f : float(sum / double(area.area()));
                }
        });
        context.forEachBand(out.region, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                float* dst = out.row(y);
                // Half-pixel offsets line up pixel centres. With sy_ = 0.25, row 5 gives v = 5.5 ·
                // 0.25 − 0.5 = 0.875, so j0 = −1 and the block spans rows −1 to 2.
                const double v = (y - guide_.y + 0.5) * sy_ - 0.5;
                const int j0 = int(std::floor(v)) - 1;
                for (int x = out.region.x; x < out.region.maxX(); ++x) {
                    const double u = (x - guide_.x + 0.5) * sx_ - 0.5;
                    const int i0 = int(std::floor(u)) - 1;
                    const float yp = encodedLuma(guide.pixel(x, y));
                    double acc[4] = {0, 0, 0, 0}, spatialAcc[4] = {0, 0, 0, 0};
                    double total = 0, spatialTotal = 0;
                    for (int dj = 0; dj < 4; ++dj) {
                        int j = std::clamp(j0 + dj + small_.y, small_.y, small_.maxY() - 1);
                        // The distance uses the unclamped row, so a repeated edge pixel is
                        // weighted by where its copy would lie, not by its real position.
                        double gy = (j0 + dj) - v;
                        for (int di = 0; di < 4; ++di) {
                            int i = std::clamp(i0 + di + small_.x, small_.x, small_.maxX() - 1);
                            double gx = (i0 + di) - u;
                            double ws = std::exp(-(gx * gx + gy * gy) * spatial_);
                            double dl = yp - cellLuma[std::size_t(j - cells.y) * std::size_t(cells.width) + std::size_t(i - cells.x)];
                            // With lumaSigma 0.15, range_ is about 22.2, so a luma difference of
                            // 0.5 cuts the weight to about 0.004.
                            double w = ws * std::exp(-dl * dl * range_);
                            const float* s = small.pixel(i, j);
                            for (int c = 0; c < 4; ++c) {
                                acc[c] += w * s[c];
                                spatialAcc[c] += ws * s[c];
                            }
                            total += w;
                            spatialTotal += ws;
                        }
                    }
                    float* o = dst + 4 * (x - out.region.x);
                    // When the pixel's luma is far from that of all its cells, the combined
                    // weights can vanish; the distance-only mean then avoids dividing by almost
                    // nothing.
                    for (int c = 0; c < 4; ++c)
                        o[c] = total > 1e-20 ? float(acc[c] / total) : float(spatialAcc[c] / spatialTotal);
                }
            }
        });
    }

private:
    static float encodedLuma(const float* p) { return transfer::srgbEncode(luma(p[0], p[1], p[2])); }

    // The small cells (clamped indices, in small-image coordinates) the output region reads.
    PixelRect smallCells(const PixelRect& region) const
    {
        // The −1 and +2 match the four taps in render, from floor(u) − 1 to floor(u) + 2, taken at
        // the region's first and last pixels.
        int i0 = int(std::floor((region.x - guide_.x + 0.5) * sx_ - 0.5)) - 1;
        int i1 = int(std::floor((region.maxX() - 1 - guide_.x + 0.5) * sx_ - 0.5)) + 2;
        int j0 = int(std::floor((region.y - guide_.y + 0.5) * sy_ - 0.5)) - 1;
        int j1 = int(std::floor((region.maxY() - 1 - guide_.y + 0.5) * sy_ - 0.5)) + 2;
        i0 = std::clamp(i0, 0, small_.width - 1);
        i1 = std::clamp(i1, 0, small_.width - 1);
        j0 = std::clamp(j0, 0, small_.height - 1);
        j1 = std::clamp(j1, 0, small_.height - 1);
        return {small_.x + i0, small_.y + j0, i1 - i0 + 1, j1 - j0 + 1};
    }

    // The guide pixels under some small cells (their footprints, each pixel by its centre).
    PixelRect footprint(const PixelRect& cells) const
    {
        // First guide pixel whose centre is at or past the cell's starting boundary. With scale
        // 0.4, cell 1 starts at 2.5 and so at pixel 2, whose centre is 2.5.
        auto first = [](int index, double scale, int origin) { return origin + int(std::ceil(index / scale - 0.5)); };
        int x0 = first(cells.x - small_.x, sx_, guide_.x), x1 = first(cells.maxX() - small_.x, sx_, guide_.x);
        int y0 = first(cells.y - small_.y, sy_, guide_.y), y1 = first(cells.maxY() - small_.y, sy_, guide_.y);
        // A cell narrower than a guide pixel may contain no centre, so it is given one pixel.
        return {x0, y0, std::max(x1 - x0, 1), std::max(y1 - y0, 1)};
    }

    PixelRect guide_, small_;
    double sx_, sy_, spatial_, range_;
};

}  // namespace

RenderImage edgePreserveUpsample(const RenderImage& guide, const RenderImage& small, double spatialSigma, double lumaSigma)
{
    // The node divides by the guide's size and clamps to the small image's last pixel, so both
    // extents must be finite and not empty.
    if (guide.isNull() || small.isNull() || guide.extent().isInfinite() || guide.extent().isEmpty()
        || small.extent().isInfinite() || small.extent().isEmpty())
        return small;
    // Writing the test as !(x > 0) also catches NaN. The small image comes back at its own extent,
    // not stretched to the guide's.
    if (!(spatialSigma > 0) || !(lumaSigma > 0) || !std::isfinite(spatialSigma) || !std::isfinite(lumaSigma))
        return small;
    return RenderImage(std::make_shared<EdgePreserveUpsampleNode>(guide, small, spatialSigma, lumaSigma));
}

}  // namespace brisane
