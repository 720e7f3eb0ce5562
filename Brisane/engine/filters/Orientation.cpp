/*
 * Turns or mirrors an image by looking up, for each output pixel, the one input pixel it shows.
 * The same lookup, sourceOf, drives both the region requested from the input and the copying in
 * render, so the two agree on which pixels are read.
 */
#include "Brisane/engine/filters/Orientation.h"

#include <algorithm>
#include <cstring>

#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

namespace {

// Positions in top-down terms: column c from the left, row r from the top.
struct TopDown {
    int c, r;
};

class OrientationNode final : public AreaNode {
public:
    OrientationNode(const RenderImage& input, int orientation, const PixelRect& extent)
        : AreaNode({input}, extent), orientation_(orientation), source_(input.extent())
    {
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override
    {
        PixelRect inside = region.intersection(extent());
        if (inside.isEmpty())
            return {};
        // Columns and rows map to whole columns or rows, so two opposite corners bound the source
        // rectangle. A mirror or turn can reverse their order, hence the min and max; the + 1
        // restores exclusive far edges.
        auto [ax, ay] = sourceOf(inside.x, inside.y);
        auto [bx, by] = sourceOf(inside.maxX() - 1, inside.maxY() - 1);
        int x0 = std::min(ax, bx), x1 = std::max(ax, bx), y0 = std::min(ay, by), y1 = std::max(ay, by);
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const ConstBand& in = inputs[0];
        context.forEachBand(out.region, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                float* dst = out.row(y);
                for (int x = out.region.x; x < out.region.maxX(); ++x) {
                    auto [sx, sy] = sourceOf(x, y);
                    std::memcpy(dst + 4 * (x - out.region.x), in.pixel(sx, sy), 4 * sizeof(float));
                }
            }
        });
    }

private:
    // The input pixel (engine coordinates) shown at output pixel (x, y).
    std::pair<int, int> sourceOf(int x, int y) const
    {
        const int w = source_.width, h = source_.height;
        const int outH = extent().height;
        // Engine rows count upward from the bottom, so y is flipped here and the input row is
        // flipped back on return.
        TopDown o{x, outH - 1 - y};
        TopDown i{};
        switch (orientation_) {
        case 2: i = {w - 1 - o.c, o.r}; break;
        case 3: i = {w - 1 - o.c, h - 1 - o.r}; break;
        case 4: i = {o.c, h - 1 - o.r}; break;
        case 5: i = {o.r, o.c}; break;
        // For a 3 × 2 input the output is 2 × 3: output (0, 0) is column 0, row 2 from the top,
        // which gives input column 2, row 1, the bottom-right pixel.
        case 6: i = {o.r, h - 1 - o.c}; break;
        case 7: i = {w - 1 - o.r, h - 1 - o.c}; break;
        case 8: i = {w - 1 - o.r, o.c}; break;
        default: i = o; break;
        }
        return {source_.x + i.c, source_.y + (h - 1 - i.r)};
    }

    int orientation_;
    PixelRect source_;
};

}  // namespace

RenderImage orientedImage(const RenderImage& input, int orientation)
{
    // Past this test the orientation is 2 to 8 and the width and height are finite and non-zero,
    // as the mirroring arithmetic needs.
    if (input.isNull() || orientation < 2 || orientation > 8 || input.extent().isInfinite() || input.extent().isEmpty())
        return input;
    const PixelRect& e = input.extent();
    bool swap = orientation >= 5;
    PixelRect extent{0, 0, swap ? e.height : e.width, swap ? e.width : e.height};
    return RenderImage(std::make_shared<OrientationNode>(input, orientation, extent));
}

}  // namespace brisane
