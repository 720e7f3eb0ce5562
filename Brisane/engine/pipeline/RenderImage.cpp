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
        int x0 = std::clamp(region.x, source_.x, source_.maxX() - 1);
        int x1 = std::clamp(region.maxX() - 1, source_.x, source_.maxX() - 1);
        int y0 = std::clamp(region.y, source_.y, source_.maxY() - 1);
        int y1 = std::clamp(region.maxY() - 1, source_.y, source_.maxY() - 1);
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        if (source_.isEmpty()) {
            out.fill(0);
            return;
        }
        const ConstBand& in = inputs[0];
        const PixelRect& r = in.region;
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

private:
    PixelRect source_;
};

}  // namespace

RenderImage::RenderImage(std::shared_ptr<const RenderNode> node)
    : node_(std::move(node))
{
}

const PixelRect& RenderImage::extent() const
{
    return node_ ? node_->extent() : emptyRect;
}

RenderImage RenderImage::cropped(const PixelRect& rect) const
{
    if (!node_)
        return {};
    PixelRect kept = extent().intersection(rect);
    if (kept == extent())
        return *this;
    return mapPixels(*this, kept, [](Rgba p) { return p; });
}

RenderImage RenderImage::clampedToExtent() const
{
    if (!node_ || extent().isInfinite())
        return *this;
    return RenderImage(std::make_shared<ClampToExtentNode>(*this));
}

}  // namespace brisane
