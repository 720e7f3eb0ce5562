// The engine's render pipeline on a full-size scan: a 6000 × 4000 float RGBA image through ten
// fused point stages and one Gaussian blur clamped to the extent. Reports megapixels per second
// and memory: the engine's peak pixel-buffer bytes and the process's peak resident size.
//   build/bench/EnginePipelineBench --benchmark_min_time=2
#include <sys/resource.h>

#include <memory>

#include <benchmark/benchmark.h>

#include "Brisane/engine/filters/ColorClamp.h"
#include "Brisane/engine/filters/ColorControls.h"
#include "Brisane/engine/filters/ColorInvert.h"
#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/filters/ColorPolynomial.h"
#include "Brisane/engine/filters/ExposureAdjust.h"
#include "Brisane/engine/filters/GammaAdjust.h"
#include "Brisane/engine/filters/GaussianBlur.h"
#include "Brisane/engine/filters/SRGBToneCurves.h"
#include "Brisane/engine/filters/TemperatureAndTint.h"
#include "Brisane/engine/filters/Vibrance.h"
#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/engine/pipeline/SourceImage.h"

namespace {

using namespace brisane;

// Builds a filter graph over one synthetic scan before timing starts, then times render() on that
// graph, so graph building and scan creation stay out of the figures. The scan is made once and
// shared by the benchmarks. Each of them resets the pixel-buffer peak just before its loop and
// hands over to the common reporting at the end; that order keeps the peak tied to its own
// renders.
constexpr int width = 6000;
constexpr int height = 4000;

std::shared_ptr<const PixelBuffer> scan()
{
    // The static initialiser runs on the first call only; later calls share the same constant
    // buffer.
    static std::shared_ptr<const PixelBuffer> pixels = [] {
        auto buffer = std::make_shared<PixelBuffer>(PixelRect{0, 0, width, height});
        for (int y = 0; y < height; ++y) {
            float* row = buffer->row(y);
            for (int x = 0; x < width; ++x) {
                // A fixed integer pattern keeps the input identical between runs and below 1. At x
                // = 200, y = 5 red is (1400 + 5) % 1000 = 405, stored as 0.405.
                row[4 * x + 0] = float((x * 7 + y) % 1000) / 1000.0f;
                row[4 * x + 1] = float((x + y * 3) % 777) / 777.0f;
                row[4 * x + 2] = float((x ^ y) % 512) / 512.0f;
                row[4 * x + 3] = 1;
            }
        }
        return buffer;
    }();
    return pixels;
}

RenderImage chain(bool withBlur)
{
    RenderImage image = imageFromBuffer(scan());
    image = exposureAdjust(image, 0.3);
    ColorMatrix matrix;
    // Only the red and green rows and the bias are set; the blue row keeps the default of
    // ColorMatrix.
    matrix.red = {0.9f, 0.1f, 0, 0};
    matrix.green = {0.05f, 0.9f, 0.05f, 0};
    matrix.bias = {0.01f, 0, -0.01f, 0};
    image = colorMatrix(image, matrix);
    image = gammaAdjust(image, 0.9);
    // The colour ceiling of 1e9 is far above these values, so in practice only the floor of 0 acts
    // on colour, while alpha is held to 0..1.
    image = colorClamp(image, {0, 0, 0, 0}, {1e9f, 1e9f, 1e9f, 1});
    image = vibrance(image, 0.2);
    image = colorControls(image, {1.1, 0, 1.15});
    image = temperatureAndTint(image, {6500, 0}, temperatureAndTintTarget(12, -5));
    image = colorInvert(image);
    ColorPolynomial polynomial;
    polynomial.red = {0, 1.1f, -0.1f, 0};
    image = colorPolynomial(image, polynomial);
    image = linearToSRGBToneCurve(image);
    if (withBlur)
        image = gaussianBlurClampedToExtent(image, 4.0);
    return image;
}

void report(benchmark::State& state)
{
    // kIsRate divides the total by the elapsed time: 10 renders of 24 megapixels in 2 seconds give
    // 120.
    state.counters["megapixels_per_second"] =
        benchmark::Counter(double(width) * height / 1e6 * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak_pixel_MB"] = double(PixelBuffer::peakBytes()) / 1e6;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // The resident peak belongs to the whole process and never falls, so a later benchmark also
    // shows what an earlier one reached. Dividing by 1e3 takes ru_maxrss in kilobytes, as Linux
    // reports it.
    state.counters["peak_RSS_MB"] = double(usage.ru_maxrss) / 1e3;
}

// Ten point stages and one blur; the argument is the band height in rows (0: the engine's choice).
void TenPointStagesAndGaussianBlur(benchmark::State& state)
{
    RenderImage image = chain(true);
    RenderSettings settings;
    settings.bandRows = int(state.range(0));
    PixelBuffer::resetPeakBytes();
    for (auto _ : state) {
        // The output is created and destroyed within the iteration, so its allocation and release
        // count towards the time.
        PixelBuffer out = render(image, image.extent(), settings);
        benchmark::DoNotOptimize(out.row(0));
    }
    report(state);
}
BENCHMARK(TenPointStagesAndGaussianBlur)->Arg(0)->Arg(2)->Arg(11)->Arg(22)->Unit(benchmark::kMillisecond)->UseRealTime();

// Differs from the default-band run above only by the missing blur, so the gap between the two is
// the cost of the blur.
void TenPointStagesOnly(benchmark::State& state)
{
    RenderImage image = chain(false);
    PixelBuffer::resetPeakBytes();
    for (auto _ : state) {
        PixelBuffer out = render(image, image.extent());
        benchmark::DoNotOptimize(out.row(0));
    }
    report(state);
}
BENCHMARK(TenPointStagesOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

void TenPointStagesAndGaussianBlurOneThread(benchmark::State& state)
{
    RenderImage image = chain(true);
    RenderSettings settings;
    settings.threads = 1;
    PixelBuffer::resetPeakBytes();
    for (auto _ : state) {
        PixelBuffer out = render(image, image.extent(), settings);
        benchmark::DoNotOptimize(out.row(0));
    }
    report(state);
}
// One fixed iteration, whatever minimum time the command line asks for.
BENCHMARK(TenPointStagesAndGaussianBlurOneThread)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// A mask feather at full size (radius 0.025 × 6000 = 150 pixels): the coarse-grid blur.
void FeatherBlurRadius150(benchmark::State& state)
{
    RenderImage image = gaussianBlurClampedToExtent(imageFromBuffer(scan()), 150);
    PixelBuffer::resetPeakBytes();
    for (auto _ : state) {
        PixelBuffer out = render(image, image.extent());
        benchmark::DoNotOptimize(out.row(0));
    }
    report(state);
}
BENCHMARK(FeatherBlurRadius150)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
