#include "Brisane/engine/filters/LanczosScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "Brisane/engine/pipeline/RenderNode.h"

namespace brisane {

namespace {

double sinc(double x)
{
    if (x == 0)
        return 1;
    double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos3(double x)
{
    return std::fabs(x) < 3 ? sinc(x) * sinc(x / 3) : 0.0;
}

// The taps of one output coordinate along one axis.
struct Taps {
    int first = 0;
    std::vector<float> weights;
};

class LanczosScaleNode final : public AreaNode {
public:
    LanczosScaleNode(const RenderImage& input, double scale, const PixelRect& extent)
        : AreaNode({input}, extent), scale_(scale), stretch_(std::min(scale, 1.0)), support_(3.0 / std::min(scale, 1.0))
    {
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override
    {
        if (region.isEmpty())
            return {};
        auto [x0, x1] = span(region.x, region.maxX());
        auto [y0, y1] = span(region.y, region.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // Each chunk of output rows slides a window of resampled input rows down its taps: every
    // input row the chunk needs is resampled to the output columns once, into a ring of as many
    // rows as the longest column of taps, and each output row sums its rows of the ring. The
    // sums are the same, in the same order, as resampling every input row first; but no copy of
    // the whole image at its new width exists (a 24-megapixel frame written at 3000 pixels wide
    // held 192 MB of them, zero-filled by one thread and faulted in 47 000 small pages: most of
    // the 1.5 s of its render). Chunks of at least `chunkRows` rows keep the input rows resampled
    // twice, at the chunk boundaries, to a few per cent.
    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        const ConstBand& in = inputs[0];
        std::vector<Taps> columns, rows;
        for (int x = out.region.x; x < out.region.maxX(); ++x)
            columns.push_back(taps(x));
        std::size_t window = 1;
        for (int y = out.region.y; y < out.region.maxY(); ++y)
            window = std::max(window, rows.emplace_back(taps(y)).weights.size());
        const std::size_t rowFloats = std::size_t(out.region.width) * 4;

        context.forEachBand(out.region, chunkRows, [&](const PixelRect& chunk) {
            std::vector<float> ring(window * rowFloats);
            const auto ringRow = [&](int inputRow) {
                const auto slot = std::size_t(((inputRow % int(window)) + int(window)) % int(window));
                return ring.data() + slot * rowFloats;
            };
            int nextRow = std::numeric_limits<int>::min();  // the first input row not yet in the ring
            for (int y = chunk.y; y < chunk.maxY(); ++y) {
                const Taps& t = rows[std::size_t(y - out.region.y)];
                const int end = t.first + int(t.weights.size());
                for (int r = std::max(nextRow, t.first); r < end; ++r)
                    resampleRow(in, r, columns, ringRow(r));
                nextRow = std::max(nextRow, end);
                float* dst = out.row(y);
                std::memset(dst, 0, rowFloats * sizeof(float));
                for (std::size_t k = 0; k < t.weights.size(); ++k) {
                    const float w = t.weights[k];
                    const float* src = ringRow(t.first + int(k));
                    for (std::size_t j = 0; j < rowFloats; ++j)
                        dst[j] += w * src[j];
                }
            }
        });
    }

private:
    static constexpr int chunkRows = 64;

    // Input row `y` resampled to the output columns.
    static void resampleRow(const ConstBand& in, int y, const std::vector<Taps>& columns, float* dst)
    {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const Taps& t = columns[c];
            const float* src = in.pixel(t.first, y);
            float acc[4] = {0, 0, 0, 0};
            for (std::size_t k = 0; k < t.weights.size(); ++k)
                for (int ch = 0; ch < 4; ++ch)
                    acc[ch] += t.weights[k] * src[4 * k + std::size_t(ch)];
            std::memcpy(dst + 4 * c, acc, sizeof acc);
        }
    }

    double position(int output) const { return (output + 0.5) / scale_ - 0.5; }

    std::pair<int, int> span(int from, int to) const
    {
        int lo = int(std::ceil(position(from) - support_));
        int hi = int(std::floor(position(to - 1) + support_)) + 1;
        return {lo, hi};
    }

    Taps taps(int output) const
    {
        double p = position(output);
        Taps t;
        t.first = int(std::ceil(p - support_));
        int last = int(std::floor(p + support_));
        std::vector<double> w;
        double sum = 0;
        for (int i = t.first; i <= last; ++i)
            sum += w.emplace_back(lanczos3((i - p) * stretch_));
        for (double v : w)
            t.weights.push_back(sum != 0 ? float(v / sum) : 0.0f);
        return t;
    }

    double scale_;
    double stretch_;
    double support_;
};

}  // namespace

RenderImage lanczosScale(const RenderImage& input, double scale)
{
    if (input.isNull() || !std::isfinite(scale) || scale <= 0 || scale == 1)
        return input;
    PixelRect e = input.extent();
    PixelRect extent = PixelRect::infinite();
    if (!e.isInfinite()) {
        int x0 = int(std::floor(e.x * scale)), y0 = int(std::floor(e.y * scale));
        int x1 = int(std::ceil(e.maxX() * scale)), y1 = int(std::ceil(e.maxY() * scale));
        extent = {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
    }
    return RenderImage(std::make_shared<LanczosScaleNode>(input, scale, extent));
}

}  // namespace brisane
