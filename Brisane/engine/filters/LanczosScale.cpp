#include "Brisane/engine/filters/LanczosScale.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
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
    LanczosScaleNode(const RenderImage& input, double scale, LanczosEdge edge, const PixelRect& extent)
        : AreaNode({input}, extent), scale_(scale), stretch_(std::min(scale, 1.0)), support_(3.0 / std::min(scale, 1.0)),
          clampTo_(edge == LanczosEdge::clampToExtent ? std::optional<PixelRect>(input.extent()) : std::nullopt)
    {
    }

    PixelRect inputRegion(std::size_t, const PixelRect& region) const override
    {
        if (region.isEmpty())
            return {};
        const PixelRect taps = tapRegion(region);
        if (!clampTo_)
            return taps;
        if (clampTo_->isEmpty())
            return {};
        const int x0 = clampX(taps.x), x1 = clampX(taps.maxX() - 1);
        const int y0 = clampY(taps.y), y1 = clampY(taps.maxY() - 1);
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    // The input is read row by row, in rising order within each run of output rows.
    bool streamsInput(std::size_t) const override { return true; }

    // Each run of output rows slides a window of resampled input rows down its taps: every
    // input row the run needs is resampled to the output columns once, into a ring of as many
    // rows as the longest column of taps, and each output row sums its rows of the ring. The
    // sums are the same, in the same order, as resampling every input row first; but no copy of
    // the whole image at its new width exists (a 24-megapixel frame written at 3000 pixels wide
    // held 192 MB of them, zero-filled by one thread and faulted in 47 000 small pages: most of
    // the 1.5 s of its render). Runs of at least `runRows` rows keep the input rows resampled
    // twice, at the run boundaries, to a few per cent.
    // An input handed over without pixels is computed a few rows at a time as the run reaches
    // them (InputRows), so no full-size copy of the input exists either: the 24-megapixel export
    // at 3000 pixels held its 384 MB clamped to the extent before. With the edge clamped, an
    // input row outside the extent is its nearest edge row, and a tap outside a row reads its
    // nearest edge pixel (the values the clamped input held there).
    int rowRunRows() const override { return runRows; }

    std::unique_ptr<RowRuns> rowRuns(std::span<const ConstBand> inputs, const PixelRect& region,
                                     const ExecutionContext& context) const override
    {
        return std::make_unique<Runs>(*this, inputs[0], region, context);
    }

    void render(std::span<const ConstBand> inputs, const Band& out, const ExecutionContext& context) const override
    {
        renderInRuns(inputs, out, context);
    }

private:
    static constexpr int runRows = 64;

    // The rows of the input in the order a run reads them (rising): from its view when it
    // has pixels, else computed in batches of an eighth of a band (4 Ki pixels) through the
    // context. Every thread running a run holds a batch, and the scratch bands its computation
    // takes are of the batch's size: with whole bands, a downscaled export's runs held more
    // memory than a full-size export's bands (quessel_convert, scan JPEG, medians of 12 to 15
    // runs: 135.7 MB resident at full size; at 0.95, 139 with batches of a band, 133 with a
    // quarter band; at 0.99, 136.9 with a quarter band, 135.9 with an eighth; no slower).
    class InputRows {
    public:
        InputRows(const ConstBand& in, const ExecutionContext& context) : in_(in), context_(context) {}

        const float* row(int y)
        {
            if (in_.data)
                return in_.row(y);
            if (y < first_ || y >= first_ + count_) {
                first_ = y;
                count_ = std::min(std::max(context_.bandRows(in_.region.width) / 8, 1), in_.region.maxY() - y);
                const std::ptrdiff_t stride = std::ptrdiff_t(in_.region.width) * 4;
                batch_.resize(std::size_t(count_) * std::size_t(stride));
                context_.computeInput(0, Band{PixelRect{in_.region.x, y, in_.region.width, count_}, batch_.data(), stride});
            }
            return batch_.data() + std::size_t(y - first_) * std::size_t(in_.region.width) * 4;
        }

    private:
        const ConstBand& in_;
        const ExecutionContext& context_;
        std::vector<float> batch_;
        int first_ = 0;
        int count_ = 0;
    };

    // The taps of every output column and row of a region, and the ring's height.
    struct Runs final : RowRuns {
        Runs(const LanczosScaleNode& node, const ConstBand& in, const PixelRect& region, const ExecutionContext& context)
            : node_(node), in_(in), region_(region), context_(context)
        {
            for (int x = region.x; x < region.maxX(); ++x)
                columns_.push_back(node.taps(x));
            for (int y = region.y; y < region.maxY(); ++y)
                window_ = std::max(window_, rows_.emplace_back(node.taps(y)).weights.size());
        }

        std::unique_ptr<RowRun> start() const override { return std::make_unique<Run>(*this); }

        const LanczosScaleNode& node_;
        const ConstBand& in_;
        PixelRect region_;
        const ExecutionContext& context_;
        std::vector<Taps> columns_, rows_;
        std::size_t window_ = 1;
    };

    // One run: the ring of resampled input rows, and where it stands.
    class Run final : public RowRun {
    public:
        explicit Run(const Runs& runs)
            : runs_(runs), rowFloats_(std::size_t(runs.region_.width) * 4), ring_(runs.window_ * rowFloats_),
              source_(runs.in_, runs.context_)
        {
        }

        void next(const Band& out) override
        {
            const LanczosScaleNode& node = runs_.node_;
            if (node.clampTo_ && node.clampTo_->isEmpty()) {
                out.fill(0);
                return;
            }
            for (int y = out.region.y; y < out.region.maxY(); ++y) {
                const Taps& t = runs_.rows_[std::size_t(y - runs_.region_.y)];
                const int end = t.first + int(t.weights.size());
                for (int r = std::max(nextRow_, t.first); r < end; ++r)
                    resampleRow(r, ringRow(r));
                nextRow_ = std::max(nextRow_, end);
                float* dst = out.row(y);
                std::memset(dst, 0, rowFloats_ * sizeof(float));
                for (std::size_t k = 0; k < t.weights.size(); ++k) {
                    const float w = t.weights[k];
                    const float* src = ringRow(t.first + int(k));
                    for (std::size_t j = 0; j < rowFloats_; ++j)
                        dst[j] += w * src[j];
                }
            }
        }

    private:
        float* ringRow(int inputRow)
        {
            const int window = int(runs_.window_);
            return ring_.data() + std::size_t(((inputRow % window) + window) % window) * rowFloats_;
        }

        // Input row `r` (its nearest edge row when clamped) resampled to the output columns into
        // `dst`; with the edge clamped, a tap outside the row reads its nearest edge pixel.
        void resampleRow(int r, float* dst)
        {
            const LanczosScaleNode& node = runs_.node_;
            const std::optional<PixelRect>& clampTo = node.clampTo_;
            const ConstBand& in = runs_.in_;
            const float* src = source_.row(clampTo ? node.clampY(r) : r);
            for (std::size_t c = 0; c < runs_.columns_.size(); ++c) {
                const Taps& t = runs_.columns_[c];
                const int count = int(t.weights.size());
                float acc[4] = {0, 0, 0, 0};
                if (!clampTo || (t.first >= clampTo->x && t.first + count <= clampTo->maxX())) {
                    const float* p = src + 4 * std::size_t(t.first - in.region.x);
                    for (std::size_t k = 0; k < t.weights.size(); ++k)
                        for (int ch = 0; ch < 4; ++ch)
                            acc[ch] += t.weights[k] * p[4 * k + std::size_t(ch)];
                } else {
                    for (int k = 0; k < count; ++k) {
                        const float* p = src + 4 * std::size_t(node.clampX(t.first + k) - in.region.x);
                        for (int ch = 0; ch < 4; ++ch)
                            acc[ch] += t.weights[std::size_t(k)] * p[ch];
                    }
                }
                std::memcpy(dst + 4 * c, acc, sizeof acc);
            }
        }

        const Runs& runs_;
        std::size_t rowFloats_;
        std::vector<float> ring_;
        InputRows source_;
        int nextRow_ = std::numeric_limits<int>::min();  // the first input row not yet in the ring
    };

    int clampX(int x) const { return std::clamp(x, clampTo_->x, clampTo_->maxX() - 1); }
    int clampY(int y) const { return std::clamp(y, clampTo_->y, clampTo_->maxY() - 1); }

    // The input pixels the taps of `region` reach, before any clamping.
    PixelRect tapRegion(const PixelRect& region) const
    {
        auto [x0, x1] = span(region.x, region.maxX());
        auto [y0, y1] = span(region.y, region.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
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
    std::optional<PixelRect> clampTo_;  // the input's extent, when its edge is repeated outward
};

}  // namespace

RenderImage lanczosScale(const RenderImage& input, double scale, LanczosEdge edge)
{
    if (input.isNull() || !std::isfinite(scale) || scale <= 0 || scale == 1)
        return edge == LanczosEdge::clampToExtent ? input.clampedToExtent() : input;
    PixelRect e = input.extent();
    PixelRect extent = PixelRect::infinite();
    if (e.isInfinite())
        edge = LanczosEdge::transparent;  // nothing lies outside
    if (!e.isInfinite() && edge == LanczosEdge::transparent) {
        int x0 = int(std::floor(e.x * scale)), y0 = int(std::floor(e.y * scale));
        int x1 = int(std::ceil(e.maxX() * scale)), y1 = int(std::ceil(e.maxY() * scale));
        extent = {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
    }
    return RenderImage(std::make_shared<LanczosScaleNode>(input, scale, edge, extent));
}

}  // namespace brisane
