#include "Brisane/engine/dehaze/DehazeEvaluator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <deque>
#include <memory>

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

// One pass of the sliding minimum along `count` values `stride` apart, the window cut at the
// ends: a queue of positions whose values increase from front to back.
void minimumAlong(const float* in, float* out, int count, std::ptrdiff_t stride, int radius, std::deque<int>& queue)
{
    queue.clear();
    int next = 0;  // the next position to enter the window
    for (int i = 0; i < count; ++i) {
        const int last = std::min(i + radius, count - 1);
        for (; next <= last; ++next) {
            while (!queue.empty() && !(in[queue.back() * stride] < in[next * stride]))
                queue.pop_back();
            queue.push_back(next);
        }
        while (queue.front() < i - radius)
            queue.pop_front();
        out[i * stride] = in[queue.front() * stride];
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
    std::vector<float> rows(values.size()), result(values.size());
    std::deque<int> queue;
    for (int y = 0; y < height; ++y)
        minimumAlong(values.data() + std::size_t(y) * std::size_t(width), rows.data() + std::size_t(y) * std::size_t(width),
                     width, 1, radius, queue);
    for (int x = 0; x < width; ++x)
        minimumAlong(rows.data() + x, result.data() + x, height, width, radius, queue);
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
