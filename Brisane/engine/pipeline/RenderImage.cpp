/*
 * Builds the two basic recipes on an image, cropping and edge clamping, without computing pixels.
 * Cropping adds a point stage with a smaller extent; clamping adds an area stage with an infinite
 * one. That stage first says which input pixels a region needs, then fills the region from them,
 * either by copying or around input already lying in the output.
 */
#include "Brisane/engine/pipeline/RenderImage.h"

#include <algorithm>
#include <cstring>

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

namespace {

const PixelRect emptyRect{};

// Clamp to extent. Edge policy: a pixel outside the input's extent takes the value of the
// nearest edge pixel (rows and columns repeated outward).
class ClampToExtentNode final : public AreaNode {
public:
    explicit ClampToExtentNode(const RenderImage& input)
        : AreaNode({input}, PixelRect::infinite()), source_(input.extent())
    {
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override
    {
        if (region.isEmpty() || source_.isEmpty())
            return {};
        // Clamping the first and last pixel, not the exclusive end, keeps at least one column and
        // row. For a source of x 0 to 99, a region of x -30 to -21 gives x0 = x1 = 0, width 1: the
        // edge column it repeats.
        int x0 = std::clamp(region.x, source_.x, source_.maxX() - 1);
        int x1 = std::clamp(region.maxX() - 1, source_.x, source_.maxX() - 1);
        int y0 = std::clamp(region.y, source_.y, source_.maxY() - 1);
        int y1 = std::clamp(region.maxY() - 1, source_.y, source_.maxY() - 1);
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        // An empty source has no edge to repeat, and inputRegion asked for nothing, so the inputs
        // are not touched.
        if (source_.isEmpty()) {
            out.fill(0);
            return;
        }
        const ConstBand& in = inputs[0];
        const PixelRect& r = in.region;
        // Same address and stride mean the input is already stored inside the output. The general
        // loop would then copy pixels onto themselves and read edge rows that other bands are
        // writing.
        if (out.region.contains(r) && in.data == out.pixel(r.x, r.y) && in.stride == out.stride) {
            fillAround(r, out, context);
            return;
        }
        context.forEachBand(out.region, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                const float* src = in.row(std::clamp(y, r.y, r.maxY() - 1));
                float* dst = out.row(y);
                for (int x = out.region.x; x < out.region.maxX(); ++x) {
                    int sx = std::clamp(x, r.x, r.maxX() - 1);
                    std::memcpy(dst + 4 * (x - out.region.x), src + 4 * (sx - r.x), 4 * sizeof(float));
                }
            }
        });
    }

    bool passesInputThrough(std::size_t) const override { return true; }

private:
    // The input already sits at its place `r` inside `out`: the rows of `r` are extended
    // sideways first, then the rows above and below copy the nearest of them, whole.
    static void fillAround(const PixelRect& r, const Band& out, const ExecutionContext& context)
    {
        const PixelRect& o = out.region;
        context.forEachBand(r, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y) {
                float* row = out.row(y);
                const float* first = out.pixel(r.x, y);
                const float* last = out.pixel(r.maxX() - 1, y);
                for (int x = o.x; x < r.x; ++x)
                    std::memcpy(row + 4 * (x - o.x), first, 4 * sizeof(float));
                for (int x = r.maxX(); x < o.maxX(); ++x)
                    std::memcpy(row + 4 * (x - o.x), last, 4 * sizeof(float));
            }
        });
        // Has to follow the sideways pass, because whole rows are copied with their side margins.
        // Rows of `r` are only read here, so bands do not disturb each other. With `r` covering
        // rows 0 to 9, row -2 copies row 0 and row 12 copies row 9.
        context.forEachBand(o, [&](const PixelRect& band) {
            for (int y = band.y; y < band.maxY(); ++y)
                if (y < r.y || y >= r.maxY())
                    std::memcpy(out.row(y), out.row(std::clamp(y, r.y, r.maxY() - 1)), sizeof(float) * 4 * std::size_t(o.width));
        });
    }

    PixelRect source_;
};

}  // namespace

RenderImage::RenderImage(std::shared_ptr<const RenderNode> node)
    : node_(std::move(node))
{
}

const PixelRect& RenderImage::extent() const
{
    // The null image refers to a shared constant, so the returned reference is valid without a
    // node.
    return node_ ? node_->extent() : emptyRect;
}

RenderImage RenderImage::cropped(const PixelRect& rect) const
{
    if (!node_)
        return {};
    PixelRect kept = extent().intersection(rect);
    // A crop that removes nothing adds no stage, and isSameImage still holds for the result.
    if (kept == extent())
        return *this;
    return mapPixels(*this, kept, [](Rgba p) { return p; });
}

RenderImage RenderImage::clampedToExtent() const
{
    // An infinite extent has no edge to repeat, so clamping twice adds only one stage.
    if (!node_ || extent().isInfinite())
        return *this;
    return RenderImage(std::make_shared<ClampToExtentNode>(*this));
}

}  // namespace brisane
