// The heal compositor on a full-size frame: 50 spots of radius 0.005 (30 pixels) on a synthetic
// 6000 × 4000 16-bit RGBA scan, healed by the donor copy (one draw of the working buffer, then
// every spot in place) or by the engine's filter healing.
//   build/bench/HealBench --benchmark_min_time=2
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include <sys/resource.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/HealCompositor.h"

namespace {

using namespace brisane;

constexpr int width = 6000;
constexpr int height = 4000;

Image frame()
{
    cv::Mat pixels(height, width, CV_16UC4);
    cv::RNG rng(1);
    for (int y = 0; y < height; ++y) {
        auto* row = pixels.ptr<std::uint16_t>(y);
        for (int x = 0; x < width; ++x) {
            const int grain = int(rng.uniform(-800, 800));
            row[4 * x + 0] = std::uint16_t(20000 + (x * 3) % 9000 + grain);
            row[4 * x + 1] = std::uint16_t(24000 + (y * 2) % 7000 + grain);
            row[4 * x + 2] = std::uint16_t(18000 + ((x + y) % 5000) + grain);
            row[4 * x + 3] = 65535;
        }
    }
    return makeImage(pixels, ColorSpace::sRGB(), AlphaMode::premultiplied);
}

double processSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Fifty spots spread over the frame, with or without the donor engine.
std::vector<HealSpot> spots(bool donor)
{
    std::vector<HealSpot> list;
    for (int k = 0; k < 50; ++k) {
        HealSpot spot;
        spot.x = 0.1 + 0.8 * ((k * 37) % 50) / 50.0;
        spot.y = 0.1 + 0.8 * ((k * 11) % 50) / 50.0;
        spot.radius = 0.005;
        if (donor)
            spot.engine = HealSpot::donorLevelEngine;
        list.push_back(spot);
    }
    return list;
}

// Argument: 1 for donor spots, 0 for filter-healed ones.
void FiftySpots(benchmark::State& state)
{
    auto engine = std::make_shared<CoreImageConversionEngine>(true);
    HealCompositor compositor(engine);
    const Image source = frame();
    const std::vector<HealSpot> list = spots(state.range(0) == 1);
    const double cpuBefore = processSeconds();
    for (auto _ : state) {
        Image baked = compositor.bakeHealedSource(source, list, std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(baked.row(0));
    }
    state.counters["cpu_s_per_bake"] = (processSeconds() - cpuBefore) / double(state.iterations());
}
BENCHMARK(FiftySpots)->ArgName("donor")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
