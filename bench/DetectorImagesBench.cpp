// The library's two steps before the mask detectors run on a frame without a proxy: shrinking a
// 6000 × 4000 16-bit sRGB scan to the detectors' 2048 pixels, and the automatic positive of that
// copy encoded in Display P3. Wall time and the processor time of the whole process per call
// (the work done, which a busy machine disturbs less). The positive is also made of the colour
// negative JPEG of the shared test data ($QUESSEL_TESTDATA, default ../shared/testdata beside the
// checkout), whose grain repeats fewer colours than the synthetic scan.
//   build/bench/DetectorImagesBench --benchmark_repetitions=3
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <opencv2/core.hpp>

#include <sys/resource.h>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/io/NegativeImageLoader.h"
#include "Brisane/io/ImageTransforms.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/retouch/SharpenDomain.h"
#include "bench/ProcessorTime.h"
#include "bench/SharedTestData.h"

namespace {

using namespace brisane;

// An orange-masked wedge with some grain, as a scanner delivers a colour negative.
const Image& scan()
{
    static const Image image = [] {
        cv::Mat pixels(4000, 6000, CV_16UC3);
        cv::RNG random(7);
        for (int y = 0; y < pixels.rows; ++y) {
            auto* row = pixels.ptr<cv::Vec3w>(y);
            for (int x = 0; x < pixels.cols; ++x) {
                const double scene = 0.1 + 0.8 * double(x) / pixels.cols * (0.5 + 0.5 * double(y) / pixels.rows);
                const double base[3] = {0.82, 0.48, 0.24};
                for (int c = 0; c < 3; ++c)
                    row[x][c] = cv::saturate_cast<std::uint16_t>(base[c] * (1.1 - scene) * 65535.0
                                                                 + random.gaussian(300.0));
            }
        }
        return makeImage(pixels, ColorSpace::sRGB());
    }();
    return image;
}

const Image& detectorCopy()
{
    static const Image image = *downsample(scan(), 2048);
    return image;
}

NegativeAutoAnalysis analysis()
{
    NegativeAutoAnalysis a;
    a.red = {0.1, 0.85, std::nullopt};
    a.green = {0.05, 0.5, std::nullopt};
    a.blue = {0.02, 0.25, 0.55};
    a.luminance = {0.05, 0.6, std::nullopt};
    return a;
}

template <typename Step>
void measure(benchmark::State& state, Step step)
{
    const double cpuBefore = processorSeconds();
    for (auto _ : state)
        step();
    state.counters["cpu_ms_per_call"] = (processorSeconds() - cpuBefore) * 1000 / double(state.iterations());
}

void BM_ScanTo2048(benchmark::State& state)
{
    (void)scan();
    measure(state, [] { benchmark::DoNotOptimize(downsample(scan(), 2048)); });
}
BENCHMARK(BM_ScanTo2048)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EncodedAutoPositiveOf2048Copy(benchmark::State& state)
{
    const Image& copy = detectorCopy();
    const NegativeAutoAnalysis points = analysis();
    measure(state, [&] {
        Image positive = SharpenDomain::encodedAutoPositive(copy, points, FilmType::colorNegative);
        benchmark::DoNotOptimize(positive.row(0));
    });
}
BENCHMARK(BM_EncodedAutoPositiveOf2048Copy)->Unit(benchmark::kMillisecond)->UseRealTime();

std::filesystem::path colourSample()
{
    return sharedTestData() / "negatives" / "colour" / "amoslu_colour_negative_r5.jpg";
}

void BM_EncodedAutoPositiveOfTheColourSample(benchmark::State& state)
{
    if (!std::filesystem::exists(colourSample())) {
        state.SkipWithError("sample not found (set QUESSEL_TESTDATA)");
        return;
    }
    const Image negative = loadFullResolution(colourSample(), DecodePriority::fullResolution);
    const Image copy = *downsample(negative, 2048);
    CoreImageConversionEngine engine(true);
    const NegativeAutoAnalysis points = engine.analyze(negative);
    measure(state, [&] {
        Image positive = SharpenDomain::encodedAutoPositive(copy, points, FilmType::colorNegative);
        benchmark::DoNotOptimize(positive.row(0));
    });
}
BENCHMARK(BM_EncodedAutoPositiveOfTheColourSample)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
