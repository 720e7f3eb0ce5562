// The conversion stages on a 2-megapixel scan (1732 × 1155 float RGBA): building each stage
// (curves and cubes are sampled on every build) and rendering the negative-to-positive paths
// through them, and legacy spot healing of 1, 10 and 50 spots on a 24-megapixel frame (only
// the boxes around the spots are healed).
//   build/bench/ConversionStagesBench --benchmark_min_time=1
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/engine/stages/Calibration.h"
#include "Brisane/engine/stages/DensityInversionStages.h"
#include "Brisane/engine/stages/LegacySpotHealing.h"
#include "Brisane/engine/stages/ProfileLook.h"

namespace {

using namespace brisane;

// Fills a repeatable pattern from the coordinates alone, with no random numbers, so runs can be
// compared with each other.
std::shared_ptr<const PixelBuffer> scan(int width, int height)
{
    auto buffer = std::make_shared<PixelBuffer>(PixelRect{0, 0, width, height});
    for (int y = 0; y < height; ++y) {
        float* row = buffer->row(y);
        for (int x = 0; x < width; ++x) {
            // Red repeats every 1000 steps and stays from 0.05 to just under 0.8: x = 100, y = 0
            // gives 0.05 + 0.75 * 0.7 = 0.575. Green stays below 0.54 and blue below 0.33, close
            // to the channel ranges in `points`.
            row[4 * x + 0] = 0.05f + 0.75f * float((x * 7 + y) % 1000) / 1000.0f;
            row[4 * x + 1] = 0.04f + 0.5f * float((x + y * 3) % 777) / 777.0f;
            row[4 * x + 2] = 0.03f + 0.3f * float((x ^ y) % 512) / 512.0f;
            row[4 * x + 3] = 1;
        }
    }
    return buffer;
}

RenderImage preview()
{
    // Filled on the first call and shared by the later ones, so calling preview() inside a timed
    // loop does not fill the pixels again for each iteration.
    static auto pixels = scan(1732, 1155);
    return imageFromBuffer(pixels);
}

const DensityEndpoints points{{DensityEndpoints::Channel{0.08, 0.8, {}}, DensityEndpoints::Channel{0.05, 0.55, 0.58},
                               DensityEndpoints::Channel{0.03, 0.33, 0.62}}};
const ToneBandAmounts bands{10, -5, 8, -12};

void BM_BuildProfileLookCube(benchmark::State& state)
{
    // The input is made before the loop and nothing is rendered, so the time is that of building
    // the stage alone.
    RenderImage image = preview();
    for (auto _ : state)
        benchmark::DoNotOptimize(applyProfileLook(image, QSConversionProfile::warmLab, std::nullopt));
}
BENCHMARK(BM_BuildProfileLookCube)->Unit(benchmark::kMillisecond);

void BM_BuildPreSaturationCube(benchmark::State& state)
{
    RenderImage image = preview();
    for (auto _ : state)
        benchmark::DoNotOptimize(applyPreSaturation(image, 1.2));
}
BENCHMARK(BM_BuildPreSaturationCube)->Unit(benchmark::kMillisecond);

void BM_BuildFusedCurve(benchmark::State& state)
{
    RenderImage image = preview();
    for (auto _ : state)
        benchmark::DoNotOptimize(applyDensityPrintAndToneBands(image, points, bands));
}
BENCHMARK(BM_BuildFusedCurve)->Unit(benchmark::kMillisecond);

// The neutral conversion: one fused curve.
void BM_RenderFusedPath(benchmark::State& state)
{
    for (auto _ : state) {
        // The stage is built anew in each iteration, so the time covers sampling the curve as well
        // as rendering, unlike in BM_BuildFusedCurve.
        RenderImage image = applyDensityPrintAndToneBands(preview(), points, bands);
        benchmark::DoNotOptimize(render(image, image.extent()));
    }
    // Items are pixels, which makes the reported rate pixels per second. The two numbers repeat
    // the size in preview() and must change with it.
    state.SetItemsProcessed(state.iterations() * 1732 * 1155);
}
// Wall-clock time is measured because processor time, by default, counts the benchmark's main
// thread and would miss work done on others.
BENCHMARK(BM_RenderFusedPath)->Unit(benchmark::kMillisecond)->UseRealTime();

// A lab profile with pre-saturation: density, cube, print, look cube, tone bands, calibration.
void BM_RenderProfilePath(benchmark::State& state)
{
    for (auto _ : state) {
        RenderImage image = applyDensityCurves(preview(), points);
        image = applyPreSaturation(image, 1.2);
        // 0.58 and 0.62 are the third values of the second and third channels in `points`; change
        // them together, so that both render paths keep the same endpoints.
        image = applyPrintCurves(image, {}, 0.58, 0.62, QSConversionProfile::warmLab);
        image = applyProfileLook(image, QSConversionProfile::warmLab, std::nullopt);
        image = applyToneBands(image, bands, ToneBandSpace::linearDisplayP3, 0.95, 0.25);
        image = applyCalibration(image, CalibrationAmounts{10, 5, 0, 0, -8, 0, 20});
        benchmark::DoNotOptimize(render(image, image.extent()));
    }
    state.SetItemsProcessed(state.iterations() * 1732 * 1155);
}
BENCHMARK(BM_RenderProfilePath)->Unit(benchmark::kMillisecond)->UseRealTime();

// One stage at a time on one thread: what each costs per pixel.
void BM_RenderOneStageOneThread(benchmark::State& state)
{
    RenderImage input = preview();
    RenderImage image;
    // The stage is built once before the loop, so only its rendering is timed. Cases 1 and 2 take
    // a saturation amount on either side of 1, and cases 5 and 6 split the calibration amounts so
    // that the last one is measured apart from the others.
    switch (state.range(0)) {
    case 0: image = applyDensityPrintAndToneBands(input, points, bands); break;
    case 1: image = applyPreSaturation(input, 1.2); break;
    case 2: image = applyPreSaturation(input, 0.8); break;
    case 3: image = applyProfileLook(input, QSConversionProfile::cleanLab, std::nullopt); break;
    case 4: image = applyToneBands(input, bands, ToneBandSpace::linearSRGB, 0.87, 0.35); break;
    case 5: image = applyCalibration(input, CalibrationAmounts{10, 5, 0, 0, -8, 0, 0}); break;
    case 6: image = applyCalibration(input, CalibrationAmounts{0, 0, 0, 0, 0, 0, 20}); break;
    }
    RenderSettings settings;
    settings.threads = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(render(image, image.extent(), settings));
    state.SetItemsProcessed(state.iterations() * 1732 * 1155);
}
// DenseRange includes both ends, giving seven runs for cases 0 to 6. A new case needs a higher
// upper bound, and a value without a case would render an empty image.
BENCHMARK(BM_RenderOneStageOneThread)->DenseRange(0, 6)->Unit(benchmark::kMillisecond);

void BM_LegacySpotHealing24MP(benchmark::State& state)
{
    // Static, so the four runs share one frame; at four floats a pixel it takes about 384 MB.
    static auto pixels = scan(6000, 4000);
    std::vector<HealSpot> spots;
    for (int i = 0; i < state.range(0); ++i) {
        HealSpot s;
        // 37 and 61 share no factor with 100, so the first 100 spots all differ in both
        // coordinates, and the margins keep centres between 0.05 and 0.941. Spot 3 has x = 0.05 +
        // 0.9 * 0.11 = 0.149 and y = 0.05 + 0.9 * 0.83 = 0.797.
        s.x = 0.05 + 0.9 * ((i * 37) % 100) / 100.0;
        s.y = 0.05 + 0.9 * ((i * 61) % 100) / 100.0;
        s.radius = 0.002 + 0.001 * (i % 4);
        spots.push_back(s);
    }
    for (auto _ : state) {
        RenderImage image = applyLegacySpotHealing(imageFromBuffer(pixels), spots);
        benchmark::DoNotOptimize(render(image, image.extent()));
    }
}
// The run with 0 spots gives the cost of rendering the frame without healing, against which the
// others can be read.
BENCHMARK(BM_LegacySpotHealing24MP)->Arg(0)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
