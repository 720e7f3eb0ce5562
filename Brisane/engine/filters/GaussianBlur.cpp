#include "Brisane/engine/filters/GaussianBlur.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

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
        // Each band runs the row pass over its rows plus the vertical halo into scratch, then
        // the column pass; bands of at least 4h rows keep the recomputed halo under half the work.
        context.forEachBand(out.region, 4 * h, [&](const PixelRect& band) {
            thread_local std::vector<float> scratch;
            const int rows = band.height + 2 * h;
            scratch.assign(floats * std::size_t(rows), 0.0f);
            for (int r = 0; r < rows; ++r) {
                const float* src = in.pixel(out.region.x - h, band.y - h + r);
                float* dst = scratch.data() + floats * std::size_t(r);
                for (int k = 0; k < taps; ++k) {
                    const float w = weights_[std::size_t(k)];
                    const float* s = src + 4 * k;
                    for (std::size_t j = 0; j < floats; ++j)
                        dst[j] += w * s[j];
                }
            }
            for (int y = band.y; y < band.maxY(); ++y) {
                float* dst = out.row(y);
                std::memset(dst, 0, floats * sizeof(float));
                for (int k = 0; k < taps; ++k) {
                    const float w = weights_[std::size_t(k)];
                    const float* s = scratch.data() + floats * std::size_t(y - band.y + k);
                    for (std::size_t j = 0; j < floats; ++j)
                        dst[j] += w * s[j];
                }
            }
        });
    }

private:
    int halo_;
    std::vector<float> weights_;
};

}  // namespace

RenderImage gaussianBlur(const RenderImage& input, double radius)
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

RenderImage gaussianBlurClampedToExtent(const RenderImage& input, double radius)
{
    return gaussianBlur(input.clampedToExtent(), radius).cropped(input.extent());
}

}  // namespace brisane
