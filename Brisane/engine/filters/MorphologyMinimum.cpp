/*
 * Erodes an image with a disc by folding shifted input rows into each output row. The constructor
 * turns the radius into one horizontal half-width per row offset, and render walks those spans
 * over an input region grown by the same reach.
 */
#include "Brisane/engine/filters/MorphologyMinimum.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

namespace {

class MorphologyMinimumNode final : public AreaNode {
public:
    MorphologyMinimumNode(const RenderImage& input, double radius)
        : AreaNode({input}, input.extent()), reach_(int(std::floor(radius)))
    {
        // Radius 2.5 gives reach 2 and half-widths 1, 2, 2, 2, 1. The root's argument cannot go
        // negative, because reach_ is the radius rounded down.
        for (int dy = -reach_; dy <= reach_; ++dy)
            halfWidths_.push_back(int(std::floor(std::sqrt(radius * radius - double(dy) * dy))));
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override { return region.outset(reach_, reach_); }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const ConstBand& in = inputs[0];
        const std::size_t floats = std::size_t(out.region.width) * 4;
        context.forEachBand(out.region, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                float* dst = out.row(y);
                // Infinity is the neutral start for a minimum; offset (0, 0) is in the disc, so
                // input values always get folded in.
                std::fill_n(dst, floats, std::numeric_limits<float>::infinity());
                for (int dy = -reach_; dy <= reach_; ++dy) {
                    const int hw = halfWidths_[std::size_t(dy + reach_)];
                    for (int dx = -hw; dx <= hw; ++dx) {
                        // One offset is applied to the whole row, so the inner loop compares two
                        // contiguous runs of floats.
                        const float* src = in.pixel(out.region.x + dx, y + dy);
                        for (std::size_t j = 0; j < floats; ++j)
                            dst[j] = std::min(dst[j], src[j]);
                    }
                }
            }
        });
    }

private:
    int reach_;
    std::vector<int> halfWidths_;
};

}  // namespace

RenderImage morphologyMinimum(const RenderImage& input, double radius)
{
    // Non-finite radii must stop here, before the constructor converts the radius to int.
    if (input.isNull() || !std::isfinite(radius) || radius < 1)
        return input;
    return RenderImage(std::make_shared<MorphologyMinimumNode>(input, radius));
}

}  // namespace brisane
