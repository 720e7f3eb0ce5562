#include "Brisane/engine/dehaze/DehazeEvaluator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineNumerics.h"
#include "Brisane/engine/filters/AffineTransformStage.h"
#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/io/CancellationError.h"
#include "Brisane/model/DehazeSemantics.h"
#include "Brisane/platform/SerialQueue.h"

namespace brisane::DehazeEvaluator {

namespace {

constexpr const char* evidenceQueueLabel = "com.kestrale.Brisane.dehaze-v1-evidence";

void checkCancelled(const std::atomic<bool>* cancelled)
{
    if (cancelled && cancelled->load())
        throw CancellationError();
}

// The minimum of each window of 2 · radius + 1 lines (cut at the first and last line) of
// `count` lines of `width` values `lineStride` apart, for all values of a line at once (van Herk
// and Gil-Werman): the lines are taken in blocks of 2 · radius + 1; within a block the running
// minimum from its first line on (`prefix`) and from its last line back (`suffix`); a window
// reaches into at most two blocks and is the smaller of the suffix at its first line and the
// prefix at its last, or, inside one block, the prefix (a window cut at the first line) or the
// suffix (one cut at the last). Three comparisons per value whatever the radius, every line
// read and written in order.
void minimumOfLines(const float* in, float* out, int count, int width, std::ptrdiff_t lineStride,
                    std::ptrdiff_t valueStride, int radius, std::vector<float>& prefix, std::vector<float>& suffix)
{
    const std::size_t w = std::size_t(width);
    prefix.resize(std::size_t(count) * w);
    suffix.resize(std::size_t(count) * w);
    auto line = [&](int k) { return in + k * lineStride; };
    // dst = min(a, the line b) value by value.
    auto smallerInto = [w, valueStride](float* dst, const float* a, const float* b) {
        for (std::size_t x = 0; x < w; ++x)
            dst[x] = std::min(a[x], b[std::ptrdiff_t(x) * valueStride]);
    };
    const int block = 2 * radius + 1;
    for (int first = 0; first < count; first += block) {
        const int end = std::min(first + block, count);
        for (std::size_t x = 0; x < w; ++x)
            prefix[std::size_t(first) * w + x] = line(first)[std::ptrdiff_t(x) * valueStride];
        for (int k = first + 1; k < end; ++k)
            smallerInto(&prefix[std::size_t(k) * w], &prefix[std::size_t(k - 1) * w], line(k));
        for (std::size_t x = 0; x < w; ++x)
            suffix[std::size_t(end - 1) * w + x] = line(end - 1)[std::ptrdiff_t(x) * valueStride];
        for (int k = end - 2; k >= first; --k)
            smallerInto(&suffix[std::size_t(k) * w], &suffix[std::size_t(k + 1) * w], line(k));
    }
    for (int k = 0; k < count; ++k) {
        const int low = std::max(k - radius, 0), high = std::min(k + radius, count - 1);
        float* dst = out + k * lineStride;
        const float* a = &suffix[std::size_t(low) * w];
        const float* b = &prefix[std::size_t(high) * w];
        if (low / block == high / block) {
            const float* whole = low % block == 0 ? b : a;
            for (std::size_t x = 0; x < w; ++x)
                dst[std::ptrdiff_t(x) * valueStride] = whole[x];
        } else {
            for (std::size_t x = 0; x < w; ++x)
                dst[std::ptrdiff_t(x) * valueStride] = std::min(a[x], b[x]);
        }
    }
}

}  // namespace

SerialQueue& evidenceQueue()
{
    static SerialQueue* queue = new SerialQueue(evidenceQueueLabel);  // never destroyed: engines may outlive statics
    return *queue;
}

AnalysisSize analysisSize(const PixelRect& extent)
{
    const double width = extent.width, height = extent.height;
    const double longSide = std::max(width, height);
    const double edge = DehazeSemantics::evidenceLongEdge;
    return {std::max(int(std::round(width * edge / longSide)), 8), std::max(int(std::round(edge / longSide * height)), 8)};
}

int evidenceErosionRadius(const AnalysisSize& size, double longSide, double detailScale)
{
    const double scaled = double(std::max(size.width, size.height)) / (longSide / std::max(detailScale, 0.0001))
        * DehazeSemantics::morphologyRadius;
    return std::max(int(std::round(scaled)), 1);
}

std::vector<float> slidingMinimum(const std::vector<float>& values, int width, int height, int radius)
{
    if (radius <= 0 || width <= 0 || height <= 0)
        return values;
    std::vector<float> rows(values.size()), result(values.size()), prefix, suffix;
    // Along each row: the columns are the lines, one value each, the rows taken one at a time.
    for (int y = 0; y < height; ++y) {
        const std::size_t at = std::size_t(y) * std::size_t(width);
        minimumOfLines(values.data() + at, rows.data() + at, width, 1, 1, 1, radius, prefix, suffix);
    }
    // Along the columns: the rows are the lines, all of a row at once.
    minimumOfLines(rows.data(), result.data(), height, width, width, 1, radius, prefix, suffix);
    return result;
}

int robustSampleCount(int candidates)
{
    const int atLeast = std::min(candidates, DehazeSemantics::minimumRobustSampleCount);
    const int quarter = int(std::floor(candidates * DehazeSemantics::robustBrightFraction));
    return std::min(std::max(atLeast, quarter), candidates);
}

DehazeEvidence evidenceFromAnalysisPixels(const PixelBuffer& pixels, int radius, const std::atomic<bool>* cancelled)
{
    const PixelRect& r = pixels.region();
    const int width = r.width, height = r.height;
    const std::size_t count = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
    // Buffer order: the top row first, as the rows of a bitmap.
    std::vector<const float*> at(count);
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < width; ++x)
            at[std::size_t(row) * std::size_t(width) + std::size_t(x)] = pixels.pixel(r.x + x, r.maxY() - 1 - row);

    std::uint64_t fingerprint = 0xcbf29ce484222325ull;
    std::vector<float> dark(count);
    for (std::size_t i = 0; i < count; ++i) {
        const float* p = at[i];
        for (int c = 0; c < 3; ++c) {
            if (!std::isfinite(p[c]))
                throw EvaluationError(EvaluationError::Case::evidenceRenderFailed);
            fingerprint = (fingerprint ^ std::uint64_t(std::bit_cast<std::uint32_t>(p[c]))) * 0x100000001b3ull;
        }
        dark[i] = std::min(p[0], std::min(p[1], p[2]));
    }
    checkCancelled(cancelled);

    const std::vector<float> minimised = slidingMinimum(dark, width, height, radius);
    checkCancelled(cancelled);

    if (minimised.empty())
        throw EvaluationError(EvaluationError::Case::evidenceRenderFailed);
    std::vector<float> sorted = minimised;
    const std::size_t n = sorted.size();
    const double position = std::floor(double(n - 1) * DehazeSemantics::airlightPercentile);
    const std::size_t index = std::min(std::size_t(std::max(position, 0.0)), n - 1);
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(index), sorted.end());
    const float threshold = sorted[index];

    struct Candidate {
        std::size_t index;
        float luminance;
    };
    std::vector<Candidate> candidates;
    for (std::size_t i = 0; i < n; ++i)
        if (minimised[i] >= threshold) {
            const float* p = at[i];
            candidates.push_back({i, 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]});
        }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.luminance > b.luminance; });
    const int robust = robustSampleCount(int(candidates.size()));
    if (robust == 0)
        throw EvaluationError(EvaluationError::Case::evidenceRenderFailed);

    std::vector<double> channels[3];
    for (int k = 0; k < robust; ++k)
        for (int c = 0; c < 3; ++c)
            channels[c].push_back(double(at[candidates[std::size_t(k)].index][c]));
    auto airlight = [&](int c) {
        return std::clamp(channelMedian(channels[c]), DehazeSemantics::minimumAirlight, DehazeSemantics::maximumAirlight);
    };
    return {std::string(DehazeSemantics::version), airlight(0), airlight(1), airlight(2), width, height, robust, fingerprint};
}

DehazeEvidence computeEvidence(const RenderImage& image, double detailScale, const std::atomic<bool>* cancelled)
{
    const PixelRect& extent = image.extent();
    if (image.isNull() || extent.isEmpty() || extent.isInfinite() || !std::isfinite(detailScale) || detailScale <= 0)
        throw EvaluationError(EvaluationError::Case::invalidExtent);
    checkCancelled(cancelled);
    CoreImageConversionEngine::recordDehazeEvidenceComputation();
    const AnalysisSize size = analysisSize(extent);
    const AffineTransform toAnalysis = AffineTransform::translation(-extent.x, -extent.y)
                                           .concatenating(AffineTransform::scale(double(size.width) / extent.width,
                                                                                 double(size.height) / extent.height));
    RenderSettings settings;
    settings.cancelled = cancelled;
    const PixelBuffer pixels = render(transformed(image, toAnalysis), PixelRect{0, 0, size.width, size.height}, settings);
    checkCancelled(cancelled);
    const double longSide = std::max(extent.width, extent.height);
    return evidenceFromAnalysisPixels(pixels, evidenceErosionRadius(size, longSide, detailScale), cancelled);
}

DehazeEvidence airlightEvidence(const RenderImage& image, double detailScale, const CancellationToken& cancellation)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    CancellationRegistration handler = cancellation.onCancel([cancelled] { cancelled->store(true); });
    return evidenceQueue().sync([&image, detailScale, cancelled] {
        checkCancelled(cancelled.get());
        return computeEvidence(image, detailScale, cancelled.get());
    });
}

}  // namespace brisane::DehazeEvaluator
