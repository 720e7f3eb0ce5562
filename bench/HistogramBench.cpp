// The inspector's histogram of a published preview: HistogramService::computeNow on a 6000 × 4000
// frame in the form the engine renders it (8-bit premultiplied RGBA sRGB, opaque), sampled at
// 1024 × 682 on the calling thread alone; beside it the same frame with translucent pixels, and a
// float frame in linear sRGB, which go through the per-pixel conversion. The process's CPU time
// per call stands beside the wall time (a busy machine disturbs it less).
//   build/bench/HistogramBench --benchmark_filter=HistogramOfPreview --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <sys/resource.h>

#include "Brisane/engine/HistogramService.h"
#include "Brisane/platform/ImageMat.h"
#include "bench/ProcessorTime.h"

namespace {

using namespace brisane;

constexpr int width = 6000;
constexpr int height = 4000;

// A varied positive: three gradients at different periods, so every bin and both clip counts
// are reached; `alpha` for every pixel (colour premultiplied by it).
Image preview(std::uint8_t alpha)
{
    cv::Mat pixels(height, width, CV_8UC4);
    for (int y = 0; y < height; ++y) {
        auto* row = pixels.ptr<std::uint8_t>(y);
        for (int x = 0; x < width; ++x) {
            const int r = (x * 7 + y) % 256, g = (x + y * 3) % 256, b = (x ^ y) % 256;
            row[4 * x + 0] = std::uint8_t(r * alpha / 255);
            row[4 * x + 1] = std::uint8_t(g * alpha / 255);
            row[4 * x + 2] = std::uint8_t(b * alpha / 255);
            row[4 * x + 3] = alpha;
        }
    }
    return makeImage(pixels, ColorSpace::sRGB(), AlphaMode::premultiplied);
}

Image linearFloatFrame()
{
    cv::Mat pixels(height / 2, width / 2, CV_32FC3);
    for (int y = 0; y < pixels.rows; ++y) {
        auto* row = pixels.ptr<float>(y);
        for (int x = 0; x < pixels.cols; ++x) {
            row[3 * x + 0] = float(x) / float(pixels.cols);
            row[3 * x + 1] = float(y) / float(pixels.rows);
            row[3 * x + 2] = float((x + y) % 97) / 96.0f;
        }
    }
    return makeImage(pixels, ColorSpace::linearSRGB());
}

void measure(benchmark::State& state, const Image& image)
{
    const double cpuBefore = processorSeconds();
    for (auto _ : state) {
        auto data = HistogramService::computeNow(image);
        benchmark::DoNotOptimize(data);
    }
    state.counters["cpu_ms"] = 1e3 * (processorSeconds() - cpuBefore) / double(state.iterations());
}

void BM_HistogramOfPreview(benchmark::State& state)
{
    static const Image image = preview(255);
    measure(state, image);
}
BENCHMARK(BM_HistogramOfPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistogramOfTranslucentPreview(benchmark::State& state)
{
    static const Image image = preview(160);
    measure(state, image);
}
BENCHMARK(BM_HistogramOfTranslucentPreview)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HistogramOfLinearFloatFrame(benchmark::State& state)
{
    static const Image image = linearFloatFrame();
    measure(state, image);
}
BENCHMARK(BM_HistogramOfLinearFloatFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
