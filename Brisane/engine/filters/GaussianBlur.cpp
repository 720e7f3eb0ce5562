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

// Row pass: dst[x] = Σ_k w_k · src[x + k] for `count` pixels, accumulated in a register.
inline void convolveRow(float* __restrict dst, const float* __restrict src, const float* weights, int taps, std::size_t count)
{
    for (std::size_t x = 0; x < count; ++x) {
        Pixel4 acc = {0, 0, 0, 0};
        for (int k = 0; k < taps; ++k) {
            const float w = weights[k];
            acc += Pixel4{w, w, w, w} * load(src + 4 * (x + std::size_t(k)));
        }
        store(dst + 4 * x, acc);
    }
}

// Column pass: dst[x] = Σ_k w_k · rows[k][x], in chunks small enough to stay in the first-level
// cache while every tap row is added.
inline void convolveColumns(float* __restrict dst, const float* const* rows, const float* weights, int taps, std::size_t count)
{
    constexpr std::size_t chunk = 256;
    for (std::size_t start = 0; start < count; start += chunk) {
        const std::size_t end = std::min(count, start + chunk);
        for (std::size_t x = start; x < end; ++x)
            store(dst + 4 * x, Pixel4{0, 0, 0, 0});
        for (int k = 0; k < taps; ++k) {
            const float w = weights[k];
            const Pixel4 weight = {w, w, w, w};
            const float* src = rows[k];
            for (std::size_t x = start; x < end; ++x)
                store(dst + 4 * x, load(dst + 4 * x) + weight * load(src + 4 * x));
        }
    }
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
        // Each band runs the row pass over its rows plus the vertical halo into scratch, then
        // the column pass; bands of at least 4h rows keep the recomputed halo under half the work.
        context.forEachBand(out.region, 4 * h, [&](const PixelRect& band) {
            thread_local std::vector<float> scratch;
            thread_local std::vector<const float*> rows;
            const int count = band.height + 2 * h;
            scratch.resize(floats * std::size_t(count));
            for (int r = 0; r < count; ++r)
                convolveRow(scratch.data() + floats * std::size_t(r), in.pixel(out.region.x - h, band.y - h + r),
                            weights_.data(), taps, floats / 4);
            rows.resize(std::size_t(taps));
            for (int y = band.y; y < band.maxY(); ++y) {
                for (int k = 0; k < taps; ++k)
                    rows[std::size_t(k)] = scratch.data() + floats * std::size_t(y - band.y + k);
                convolveColumns(out.row(y), rows.data(), weights_.data(), taps, floats / 4);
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
