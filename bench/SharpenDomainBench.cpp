// The sharpen domain on a full-size frame: the automatic positive of a synthetic 6000 × 4000
// 16-bit RGBA negative, and the carrying back of a changed positive into it (three tables of
// 65,536 entries per call, then lookups in parallel chunks); the sharpen stage's tail as the
// three calls (positive, blend, composite) against the one call that does all three a band at a
// time, on all processors (/0) and on one (/1), with the process's CPU time and page faults per
// call beside the wall time. The Tile cases run the loupe's calls on a 512 × 512 tile, where the
// three mapping tables weigh as much as the pixels.
//   build/bench/SharpenDomainBench --benchmark_min_time=2
#include <benchmark/benchmark.h>
#include <tbb/global_control.h>

#include <opencv2/core.hpp>

#include <memory>

#include <sys/resource.h>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/SharpenDomain.h"
#include "bench/ProcessorTime.h"

namespace {

using namespace brisane;

constexpr int width = 6000;
constexpr int height = 4000;

constexpr int tileSide = 512;

Image frame(int seed, int frameWidth = width, int frameHeight = height)
{
    cv::Mat pixels(frameHeight, frameWidth, CV_16UC4);
    for (int y = 0; y < frameHeight; ++y) {
        auto* row = pixels.ptr<std::uint16_t>(y);
        for (int x = 0; x < frameWidth; ++x) {
            row[4 * x + 0] = std::uint16_t((x * 7 + y + seed) % 60000);
            row[4 * x + 1] = std::uint16_t((x + y * 3) % 50000);
            row[4 * x + 2] = std::uint16_t((x ^ y) % 65536);
            row[4 * x + 3] = 65535;
        }
    }
    return makeImage(pixels, ColorSpace::sRGB(), AlphaMode::premultiplied);
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

NegativeAutoAnalysis analysis()
{
    NegativeAutoAnalysis a;
    a.red = {0.02, 0.85, std::nullopt};
    a.green = {0.03, 0.8, std::nullopt};
    a.blue = {0.05, 0.75, 0.55};
    a.luminance = {0.03, 0.8, std::nullopt};
    return a;
}

void AutoPositive(benchmark::State& state)
{
    const Image negative = frame(0);
    const NegativeAutoAnalysis points = analysis();
    const double cpuBefore = processorSeconds();
    for (auto _ : state) {
        Image positive = SharpenDomain::autoPositive(negative, points, FilmType::colorNegative);
        benchmark::DoNotOptimize(positive.row(0));
    }
    state.counters["cpu_s_per_call"] = (processorSeconds() - cpuBefore) / double(state.iterations());
}
BENCHMARK(AutoPositive)->Unit(benchmark::kMillisecond)->UseRealTime();

void Composited(benchmark::State& state)
{
    const Image negative = frame(0);
    const NegativeAutoAnalysis points = analysis();
    const Image positive = SharpenDomain::autoPositive(negative, points, FilmType::colorNegative);
    const Image changed = frame(5);
    const double cpuBefore = processorSeconds();
    for (auto _ : state) {
        Image result = SharpenDomain::composited(negative, changed, positive, points, FilmType::colorNegative);
        benchmark::DoNotOptimize(result.row(0));
    }
    state.counters["cpu_s_per_call"] = (processorSeconds() - cpuBefore) / double(state.iterations());
}
BENCHMARK(Composited)->Unit(benchmark::kMillisecond)->UseRealTime();

// Runs `tail` (one whole sharpen tail per call) on all processors (argument 0) or one (1).
template <typename Tail>
void sharpenTail(benchmark::State& state, Tail tail)
{
    std::unique_ptr<tbb::global_control> oneThread;
    if (state.range(0) == 1)
        oneThread = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
    const Image negative = frame(0);
    const NegativeAutoAnalysis points = analysis();
    const Image sharpened = frame(5);
    const double cpuBefore = processorSeconds();
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        Image result = tail(negative, sharpened, points);
        benchmark::DoNotOptimize(result.row(0));
    }
    state.counters["cpu_s_per_call"] = (processorSeconds() - cpuBefore) / double(state.iterations());
    state.counters["faults_per_call"] = double(minorFaults() - faultsBefore) / double(state.iterations());
}

void SharpenTailAsThreeCalls(benchmark::State& state)
{
    sharpenTail(state, [](const Image& negative, const Image& sharpened, const NegativeAutoAnalysis& points) {
        const Image positive = SharpenDomain::autoPositive(negative, points, FilmType::colorNegative);
        const Image blended = DenoisePass::blended(positive, sharpened, 60, DenoisePass::BlendMode::lumaOnly);
        return SharpenDomain::composited(negative, blended, positive, points, FilmType::colorNegative);
    });
}
BENCHMARK(SharpenTailAsThreeCalls)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void SharpenedNegative(benchmark::State& state)
{
    sharpenTail(state, [](const Image& negative, const Image& sharpened, const NegativeAutoAnalysis& points) {
        return SharpenDomain::sharpenedNegative(negative, sharpened, 60, DenoisePass::BlendMode::lumaOnly, points,
                                                FilmType::colorNegative);
    });
}
BENCHMARK(SharpenedNegative)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The loupe's two calls on its tile, after a denoise amount change: the automatic positive (the
// sharpen model's input), then the sharpened tile carried back, all processors (/0) or one (/1).
template <typename Call>
void onTile(benchmark::State& state, Call call)
{
    std::unique_ptr<tbb::global_control> oneThread;
    if (state.range(0) == 1)
        oneThread = std::make_unique<tbb::global_control>(tbb::global_control::max_allowed_parallelism, 1);
    const Image negative = frame(0, tileSide, tileSide);
    const NegativeAutoAnalysis points = analysis();
    const Image sharpened = frame(5, tileSide, tileSide);
    const double cpuBefore = processorSeconds();
    for (auto _ : state) {
        Image result = call(negative, sharpened, points);
        benchmark::DoNotOptimize(result.row(0));
    }
    state.counters["cpu_s_per_call"] = (processorSeconds() - cpuBefore) / double(state.iterations());
}

void TileAutoPositive(benchmark::State& state)
{
    onTile(state, [](const Image& negative, const Image&, const NegativeAutoAnalysis& points) {
        return SharpenDomain::autoPositive(negative, points, FilmType::colorNegative);
    });
}
BENCHMARK(TileAutoPositive)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void TileSharpenedNegative(benchmark::State& state)
{
    onTile(state, [](const Image& negative, const Image& sharpened, const NegativeAutoAnalysis& points) {
        return SharpenDomain::sharpenedNegative(negative, sharpened, 60, DenoisePass::BlendMode::lumaOnly, points,
                                                FilmType::colorNegative);
    });
}
BENCHMARK(TileSharpenedNegative)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
