// Scene analysis: the proxy features of a camera-sized frame.
//
//   build/bench/SceneBench --benchmark_filter=ImageFeatures
//
// Goal: imageFeatures of a 6000 × 4000 image (drawn down to the 768 × 512 proxy with the drawing
// helper's medium quality, the features in one row-parallel pass) within 100 ms on 8 cores.

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <sys/resource.h>

#include "Brisane/platform/ImageDrawing.h"
#include "Brisane/platform/ImageMat.h"
#include "app/scene/ImageFeatures.h"

namespace {

// Processor time of every thread of the process so far, in milliseconds: on a loaded machine the
// wall time says little, the work done says how far from the goal an idle machine would be.
double processorMilliseconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// Runs `work` as the benchmark's body and reports its processor time per iteration.
template <typename Work>
void measure(benchmark::State& state, Work work)
{
    const double before = processorMilliseconds();
    for (auto _ : state)
        work();
    state.counters["cpuMsAllThreads"] = (processorMilliseconds() - before) / double(state.iterations());
}

// A 6000 × 4000 8-bit sRGB frame with smooth gradients and some noise, made once.
const brisane::Image& cameraFrame()
{
    static const brisane::Image frame = [] {
        cv::Mat pixels(4000, 6000, CV_8UC3);
        cv::RNG random(11);
        random.fill(pixels, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
        return brisane::makeImage(std::move(pixels), brisane::ColorSpace::sRGB());
    }();
    return frame;
}

void ImageFeatures(benchmark::State& state)
{
    const brisane::Image& frame = cameraFrame();
    measure(state, [&] { benchmark::DoNotOptimize(quessel::RVSceneAnalysis::imageFeatures(frame)); });
}
BENCHMARK(ImageFeatures)->Unit(benchmark::kMillisecond)->UseRealTime();

// A frame already at the proxy size: the drawing only copies, so this is the features' own work.
void ImageFeaturesOfAProxy(benchmark::State& state)
{
    static const brisane::Image proxy = brisane::drawImage(
        cameraFrame(), {768, 512, brisane::PixelDepth::uint8, brisane::ColorSpace::sRGB()},
        brisane::DrawingInterpolation::medium);
    measure(state, [&] { benchmark::DoNotOptimize(quessel::RVSceneAnalysis::imageFeatures(proxy)); });
}
BENCHMARK(ImageFeaturesOfAProxy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The drawing alone, for comparison: the features' own share is the difference.
void DrawProxyBitmap(benchmark::State& state)
{
    const brisane::Image& frame = cameraFrame();
    measure(state, [&] {
        benchmark::DoNotOptimize(brisane::drawImagePixels(
            frame, {768, 512, brisane::PixelDepth::uint8, brisane::ColorSpace::sRGB()},
            brisane::DrawingInterpolation::medium));
    });
}
BENCHMARK(DrawProxyBitmap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
