// Cost of building the tone-curve tables the render engine asks for per render (1024 samples),
// and of the four- to five-region upgrade (up to eight fitted candidates).

#include <benchmark/benchmark.h>

#include "Brisane/model/ToneCurveEvaluator.h"

namespace {

// Gives both table benchmarks the same heavy input: all five parametric regions set, plus 13 added
// points in each channel.
brisane::ToneCurveSettings busyCurve()
{
    using brisane::ToneCurveChannel;
    brisane::ToneCurveSettings s;
    s.parametricShadows = -20;
    s.parametricDarks = 10;
    s.parametricMidtones = 15;
    s.parametricLights = -5;
    s.parametricHighlights = 30;
    // The offset alternates by 0.03 either way, a swing of 0.06 that stays below the 1/14 (about
    // 0.071) step, so the outputs still rise: 0.101, 0.113, 0.244.
    for (ToneCurveChannel channel : brisane::allCases<ToneCurveChannel>())
        for (int i = 1; i < 14; ++i)
            s.addPoint(i / 14.0, i / 14.0 + (i % 2 ? 0.03 : -0.03), channel);
    return s;
}

void linearRGBLUT(benchmark::State& state)
{
    // Built before the loop, so adding the points is not timed.
    const auto settings = busyCurve();
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::ToneCurveEvaluator::linearRGBLUT(settings, 1024));
}
BENCHMARK(linearRGBLUT);

void luminanceEncodedLUT(benchmark::State& state)
{
    // Same curve and size as linearRGBLUT, so the two times compare directly.
    const auto settings = busyCurve();
    for (auto _ : state)
        benchmark::DoNotOptimize(brisane::ToneCurveEvaluator::luminanceEncodedLUT(settings, 1024));
}
BENCHMARK(luminanceEncodedLUT);

void upgradeToFiveRegion(benchmark::State& state)
{
    brisane::ToneCurveSettings four;
    four.parametricModel = brisane::ToneCurveParametricModel::fourRegion;
    four.parametricDarks = 40;
    four.parametricHighlights = -25;
    for (auto _ : state) {
        // The upgrade works in place, so each pass needs a fresh four-region copy; the copying is
        // timed too.
        auto copy = four;
        copy.upgradeToFiveRegion();
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(upgradeToFiveRegion);

}  // namespace
