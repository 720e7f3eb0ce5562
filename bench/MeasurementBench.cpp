// The engine's measurements of the positive on synthetic colour negatives of 2 and 24
// megapixels (1732 × 1155 and 6000 × 4000), each call end to end (the measuring image built on
// the lane, the body on the render queue):
//   whiteBalancePatch/N       one global-scope white-balance patch in the middle of the frame
//   automaticWhiteBalance/N   the 35 grid patches and the solve (average of the near-neutral ones)
//   rangeRegion/N             a range sample over a box 6000 pixels wide (the whole 24 MP frame;
//                             the whole 2 MP frame)
// Only patch boxes are rendered, so a patch and the automatic white balance should cost about
// the same at both sizes; the region reads its whole box band by band and keeps only the
// visited pixels (maxRssMB shows no full-size float copy).
//   build/bench/MeasurementBench --benchmark_min_time=1
#include <sys/resource.h>

#include <cmath>

#include <benchmark/benchmark.h>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/analysis/RangeMaskRegionMeasurement.h"
#include "Brisane/analysis/WhiteBalanceMeasurementScope.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/model/AutomaticWhiteBalanceMode.h"
#include "Brisane/model/AutomaticWhiteBalanceResult.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/platform/ImageMat.h"
#include "bench/ProcessorTime.h"

namespace {

using namespace brisane;

// A negative of a smooth, mostly grey scene on an orange base, laid out on the frame's own
// proportions, so that both sizes show the same picture at the grid's points.
Image syntheticNegative(int width, int height)
{
    cv::Mat mat(height, width, CV_16UC3);
    const double base[3] = {0.80, 0.45, 0.22};
    const double contrast[3] = {0.55, 0.62, 0.70};
    for (int y = 0; y < height; ++y) {
        auto* row = mat.ptr<cv::Vec3w>(y);
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width, v = double(y) / height;
            const double scene = 0.5 + 0.3 * std::sin(u * 7.0) * std::cos(v * 3.5) + ((x * 31 + y * 17) % 23) / 2000.0;
            const double logExposure = 2.0 * std::clamp(scene, 0.0, 1.0);
            for (int c = 0; c < 3; ++c) {
                const double t = base[c] * std::pow(10.0, -contrast[c] * logExposure);
                row[x][c] = std::uint16_t(std::lround(colorspace::srgbEncode(t) * 65535.0));
            }
        }
    }
    return makeImage(mat, ColorSpace::sRGB());
}

NegativeAutoAnalysis fixedAnalysis()
{
    NegativeAutoAnalysis analysis;
    analysis.filmTypeDetection.classification = QSFilmTypeClassification::colorNegative;
    analysis.red = {0.80 * std::pow(10.0, -1.1), 0.80, std::nullopt};
    analysis.green = {0.45 * std::pow(10.0, -1.24), 0.45, std::nullopt};
    analysis.blue = {0.22 * std::pow(10.0, -1.4), 0.22, std::nullopt};
    analysis.luminance = analysis.green;
    return analysis;
}

const Image& negativeOf(int megapixels)
{
    static const Image small = syntheticNegative(1732, 1155);
    static const Image large = syntheticNegative(6000, 4000);
    return megapixels == 2 ? small : large;
}

// The process's peak resident memory so far, as the maxRssMB counter.
void reportMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["maxRssMB"] = double(usage.ru_maxrss) / 1024.0;
}

void whiteBalancePatch(benchmark::State& state)
{
    const Image& negative = negativeOf(int(state.range(0)));
    const NegativeAutoAnalysis analysis = fixedAnalysis();
    CoreImageConversionEngine engine(true);
    const CpuTimer cpu;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.measureWhiteBalancePatch(negative, NegativeConversionRecipe(), analysis,
                                                                 Point{0.5, 0.5}, WhiteBalanceMeasurementScope::global()));
    cpu.report(state);
    reportMemory(state);
}
BENCHMARK(whiteBalancePatch)->Arg(2)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

void automaticWhiteBalance(benchmark::State& state)
{
    const Image& negative = negativeOf(int(state.range(0)));
    const NegativeAutoAnalysis analysis = fixedAnalysis();
    CoreImageConversionEngine engine(true);
    const CpuTimer cpu;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        const AutomaticWhiteBalanceResult result = engine.automaticWhiteBalance(
            negative, NegativeConversionRecipe(), analysis, AutomaticWhiteBalanceMode::averageNeutral);
        iterations = result.solution.iterations;
        benchmark::DoNotOptimize(result);
    }
    state.counters["solveIterations"] = double(iterations);  // each costs up to 8 one-pixel renders
    cpu.report(state);
    reportMemory(state);
}
BENCHMARK(automaticWhiteBalance)->Arg(2)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

void rangeRegion(benchmark::State& state)
{
    const Image& negative = negativeOf(int(state.range(0)));
    const NegativeAutoAnalysis analysis = fixedAnalysis();
    CoreImageConversionEngine engine(true);
    const CpuTimer cpu;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            engine.measureRangeMaskRegion(negative, NegativeConversionRecipe(), analysis, Rect{0, 0, 1, 1}));
    cpu.report(state);
    reportMemory(state);
}
BENCHMARK(rangeRegion)->Arg(2)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
