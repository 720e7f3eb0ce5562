#include "Brisane/engine/dehaze/DehazeEvaluator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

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
constexpr int analysisBandRows = 8;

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
    // Minima are exact, so the rows and the columns may be split among the threads as they come.
    struct Scratch {
        std::vector<float> prefix, suffix;
    };
    tbb::enumerable_thread_specific<Scratch> scratch;
    std::vector<float> rows(values.size()), result(values.size());
    // Along each row: the columns are the lines, one value each, the rows taken one at a time.
    tbb::parallel_for(tbb::blocked_range<int>(0, height, 16), [&](const tbb::blocked_range<int>& band) {
        Scratch& own = scratch.local();
        for (int y = band.begin(); y < band.end(); ++y) {
            const std::size_t at = std::size_t(y) * std::size_t(width);
            minimumOfLines(values.data() + at, rows.data() + at, width, 1, 1, 1, radius, own.prefix, own.suffix);
        }
    });
    // Along the columns: the rows are the lines, all of a strip of columns at once.
    constexpr int strip = 64;
    tbb::parallel_for(tbb::blocked_range<int>(0, (width + strip - 1) / strip), [&](const tbb::blocked_range<int>& strips) {
        Scratch& own = scratch.local();
        for (int k = strips.begin(); k < strips.end(); ++k) {
            const int x = k * strip;
            minimumOfLines(rows.data() + x, result.data() + x, height, std::min(strip, width - x), width, 1, radius,
                           own.prefix, own.suffix);
        }
    });
    return result;
}

int robustSampleCount(int candidates)
{
    const int atLeast = std::min(candidates, DehazeSemantics::minimumRobustSampleCount);
    const int quarter = int(std::floor(candidates * DehazeSemantics::robustBrightFraction));
    return std::min(std::max(atLeast, quarter), candidates);
}

namespace {

// The rows of an analysis render in buffer order: the top row first, as the rows of a bitmap.
struct AnalysisRows {
    const PixelBuffer& pixels;
    int width, height;

    const float* row(int k) const { return pixels.pixel(pixels.region().x, pixels.region().maxY() - 1 - k); }
    const float* at(std::size_t i) const
    {
        return row(int(i / std::size_t(width))) + 4 * (i % std::size_t(width));
    }
};

// FNV-1a over the 32-bit patterns of red, green and blue, pixel after pixel: one chain through
// every value, so it takes one thread.
std::uint64_t fingerprintOf(const AnalysisRows& rows)
{
    std::uint64_t fingerprint = 0xcbf29ce484222325ull;
    for (int k = 0; k < rows.height; ++k) {
        const float* p = rows.row(k);
        for (int x = 0; x < rows.width; ++x, p += 4)
            for (int c = 0; c < 3; ++c)
                fingerprint = (fingerprint ^ std::uint64_t(std::bit_cast<std::uint32_t>(p[c]))) * 0x100000001b3ull;
    }
    return fingerprint;
}

// What the airlight is found from, before its medians are taken.
struct AirlightCandidates {
    bool finite = true;  // no red, green or blue value is infinite or NaN (nothing else is set otherwise)
    bool cancelled = false;
    std::vector<std::size_t> positions;  // the candidates in buffer order, brightest first
};

// The darkest of red, green and blue of each pixel, in parallel bands of rows.
std::vector<float> darkChannelOf(const AnalysisRows& rows, bool& finite)
{
    std::vector<float> dark(std::size_t(rows.width) * std::size_t(rows.height));
    std::atomic<bool> allFinite{true};
    tbb::parallel_for(tbb::blocked_range<int>(0, rows.height, 16), [&](const tbb::blocked_range<int>& band) {
        bool bandFinite = true;
        for (int k = band.begin(); k < band.end(); ++k) {
            const float* p = rows.row(k);
            float* d = dark.data() + std::size_t(k) * std::size_t(rows.width);
            for (int x = 0; x < rows.width; ++x, p += 4) {
                bandFinite &= std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
                d[x] = std::min(p[0], std::min(p[1], p[2]));
            }
        }
        if (!bandFinite)
            allFinite.store(false);
    });
    finite = allFinite.load();
    return dark;
}

// The positions whose value is at least `threshold`, in order: each band of rows collects its
// own, and the bands are joined in their order.
std::vector<std::size_t> positionsAtLeast(const std::vector<float>& values, int width, int height, float threshold)
{
    constexpr int bandRows = 16;
    std::vector<std::vector<std::size_t>> bands(std::size_t((height + bandRows - 1) / bandRows));
    tbb::parallel_for(std::size_t(0), bands.size(), [&](std::size_t b) {
        const std::size_t from = b * bandRows * std::size_t(width);
        const std::size_t to = std::min(from + bandRows * std::size_t(width), values.size());
        for (std::size_t i = from; i < to; ++i)
            if (values[i] >= threshold)
                bands[b].push_back(i);
    });
    std::vector<std::size_t> positions;
    for (const std::vector<std::size_t>& band : bands)
        positions.insert(positions.end(), band.begin(), band.end());
    return positions;
}

// The dark channel minimised with `radius`, the 99th percentile of it, and the pixels at or
// above it ordered by luminance (brightest first, equal ones by position).
AirlightCandidates airlightCandidatesOf(const AnalysisRows& rows, int radius, const std::atomic<bool>* cancelled)
{
    AirlightCandidates result;
    const std::vector<float> dark = darkChannelOf(rows, result.finite);
    if (!result.finite)
        return result;
    const std::vector<float> minimised = slidingMinimum(dark, rows.width, rows.height, radius);
    if ((result.cancelled = cancelled && cancelled->load()) || minimised.empty())
        return result;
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
    for (const std::size_t i : positionsAtLeast(minimised, rows.width, rows.height, threshold)) {
        const float* p = rows.at(i);
        candidates.push_back({i, 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]});
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.luminance > b.luminance; });
    for (const Candidate& candidate : candidates)
        result.positions.push_back(candidate.index);
    return result;
}

}  // namespace

DehazeEvidence evidenceFromAnalysisPixels(const PixelBuffer& pixels, int radius, const std::atomic<bool>* cancelled)
{
    const PixelRect& r = pixels.region();
    const AnalysisRows rows{pixels, std::max(r.width, 0), std::max(r.height, 0)};
    // The fingerprint's chain on one thread, the candidates on the others meanwhile.
    std::uint64_t fingerprint = 0;
    AirlightCandidates found;
    tbb::parallel_invoke([&] { fingerprint = fingerprintOf(rows); },
                         [&] { found = airlightCandidatesOf(rows, radius, cancelled); });
    if (!found.finite)
        throw EvaluationError(EvaluationError::Case::evidenceRenderFailed);
    if (found.cancelled)
        throw CancellationError();
    checkCancelled(cancelled);

    const int robust = robustSampleCount(int(found.positions.size()));
    if (robust == 0)
        throw EvaluationError(EvaluationError::Case::evidenceRenderFailed);
    std::vector<double> channels[3];
    for (int k = 0; k < robust; ++k)
        for (int c = 0; c < 3; ++c)
            channels[c].push_back(double(rows.at(found.positions[std::size_t(k)])[c]));
    auto airlight = [&](int c) {
        return std::clamp(channelMedian(channels[c]), DehazeSemantics::minimumAirlight, DehazeSemantics::maximumAirlight);
    };
    return {std::string(DehazeSemantics::version), airlight(0), airlight(1), airlight(2), r.width, r.height, robust,
            fingerprint};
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
    // Each analysis row reads two rows of the image from memory: bands of eight rows keep every
    // thread at it (bands sized for the 512-pixel width would be six).
    settings.bandRows = analysisBandRows;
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
