// Layer masks on a landscape frame:
//   brushAppend/N        one more stroke painted onto the cached raster of a brush of N strokes
//                        (2048 × 1365, the raster of a 6000 × 4000 frame): the prefix copy and
//                        one stroke, whatever N
//   brushFromScratch/N   the same N + 1 strokes painted on an empty cache
//   lattice/<membership>/<dimension>   one range lattice built (in parallel over blue slices)
//   maskPreview/colorRange/24MP   the mask preview of a colour-range layer on a 6000 × 4000
//                        16-bit scan: the positive without framing, its colour cube and the
//                        8-bit overlay (the lattice is built once, then memoised)
//   export/24MP          the full-size export of the same scan and framing, for comparison
//   build/bench/LayerMaskBench --benchmark_min_time=1
#include <cmath>

#include <benchmark/benchmark.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/EngineNumerics.h"
#include "Brisane/engine/filters/TransferCurves.h"
#include "Brisane/engine/masks/BrushRasterCache.h"
#include "Brisane/engine/masks/BrushRasterizer.h"
#include "Brisane/engine/masks/RangeCubes.h"
#include "Brisane/engine/masks/RangeLattice.h"
#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "Brisane/platform/ImageMat.h"

namespace {

using namespace brisane;

// A wavy stroke of 40 points across the frame, radius 2 % of the width.
MaskBrushStroke strokeNumber(int i)
{
    MaskBrushStroke stroke;
    for (int k = 0; k < 40; ++k) {
        const double t = k / 39.0;
        stroke.points.push_back({0.05 + 0.9 * t, 0.5 + 0.4 * std::sin(6.0 * t + i * 0.37) * std::cos(i * 0.11)});
    }
    stroke.radius = 0.02;
    stroke.feather = 0.5;
    stroke.intensity = 0.6 + 0.4 * ((i % 5) / 4.0);
    stroke.erase = i % 7 == 6;
    return stroke;
}

MaskComponent brushOf(int strokes)
{
    MaskComponent component(MaskKind::brush);
    for (int i = 0; i < strokes; ++i)
        component.brushStrokes.push_back(strokeNumber(i));
    return component;
}

void brushAppend(benchmark::State& state)
{
    // The appended stroke is the same whatever came before it.
    MaskComponent prefix = brushOf(int(state.range(0)));
    MaskComponent component = prefix;
    component.brushStrokes.push_back(strokeNumber(0));
    BrushRasterCache painted;
    const Image cached = rasterizeBrushStrokes(prefix, 6000, 4000, painted);
    for (auto _ : state) {
        state.PauseTiming();
        BrushRasterCache cache;
        cache.storeBrushRaster(cached, component.id, prefix.brushStrokes, cached.width(), cached.height());
        state.ResumeTiming();
        benchmark::DoNotOptimize(rasterizeBrushStrokes(component, 6000, 4000, cache));
    }
}
BENCHMARK(brushAppend)->Arg(10)->Arg(200)->Unit(benchmark::kMillisecond);

void brushFromScratch(benchmark::State& state)
{
    const MaskComponent component = brushOf(int(state.range(0)));
    for (auto _ : state) {
        BrushRasterCache cache;
        benchmark::DoNotOptimize(rasterizeBrushStrokes(component, 6000, 4000, cache));
    }
}
BENCHMARK(brushFromScratch)->Arg(11)->Arg(201)->Unit(benchmark::kMillisecond);

MaskColorSample sampleOf(double r, double g, double b)
{
    const auto lab = labFromLinearRGB(r, g, b);
    MaskColorSample sample;
    sample.lightness = lab[0];
    sample.a = lab[1];
    sample.b = lab[2];
    return sample;
}

// A realistic range of each membership: several samples or contributions, soft edges.
MaskComponent rangeComponent(RangeCubeKey::Membership membership)
{
    using Membership = RangeCubeKey::Membership;
    const bool luminance =
        membership == Membership::luminanceV1 || membership == Membership::luminanceV2 || membership == Membership::luminanceV3;
    MaskComponent c(luminance ? MaskKind::luminanceRange : MaskKind::colorRange);
    c.rangeLower = 0.2;
    c.rangeUpper = 0.6;
    c.rangeLowFeather = 0.05;
    c.rangeHighFeather = 0.1;
    std::vector<MaskLuminanceRangeContribution> bands(3);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        bands[i].baseLower = 0.1 + 0.25 * double(i);
        bands[i].baseUpper = bands[i].baseLower + 0.1;
    }
    c.luminanceRangeContributions = bands;
    c.luminanceRangeLowExpansion = 0.02;
    c.luminanceRangeHighExpansion = 0.03;
    for (int i = 0; i < 8; ++i)
        c.colorSamples.push_back(sampleOf(0.1 + 0.08 * i, 0.3, 0.5 - 0.05 * i));
    c.colorTolerance = 18;
    c.colorFeather = 8;
    std::vector<MaskColorRangeContribution> colours(4);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i].baseRadius = 10;
        for (int k = 0; k < 8; ++k)
            colours[i].representatives.push_back(sampleOf(0.1 + 0.1 * double(i), 0.2 + 0.05 * k, 0.3));
    }
    c.colorRangeContributions = colours;
    c.colorRangeExpansion = 2;
    if (membership == Membership::luminanceV2 || membership == Membership::colorV2)
        c.rangeSemanticsVersion = std::string(MaskRangeSemanticsV2::version);
    if (membership == Membership::luminanceV3)
        c.rangeSemanticsVersion = std::string(MaskRangeSemanticsV3::version);
    return c;
}

void lattice(benchmark::State& state)
{
    const auto membership = RangeCubeKey::Membership(state.range(0));
    const int dimension = int(state.range(1));
    const RangeMembership function = *rangeMembership(rangeComponent(membership), membership);
    for (auto _ : state)
        benchmark::DoNotOptimize(buildRangeLattice(dimension, dimension == 49, function));
}
BENCHMARK(lattice)
    ->ArgNames({"membership", "dimension"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {33, 49}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// As in RenderChainBench: a smooth scene behind an orange base, with a little texture.
Image syntheticNegative(int width, int height)
{
    cv::Mat mat(height, width, CV_16UC3);
    const double base[3] = {0.80, 0.45, 0.22};
    const double contrast[3] = {0.55, 0.62, 0.70};
    for (int y = 0; y < height; ++y) {
        auto* row = mat.ptr<cv::Vec3w>(y);
        for (int x = 0; x < width; ++x) {
            const double scene = 0.5 + 0.45 * std::sin(x * 0.004) * std::cos(y * 0.003) + ((x * 31 + y * 17) % 23) / 1000.0;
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

const Image& negative24MP()
{
    static const Image negative = syntheticNegative(6000, 4000);
    return negative;
}

// Both renders turn the frame a quarter, as portrait frames are.
NegativeConversionRecipe turnedRecipe()
{
    NegativeConversionRecipe recipe;
    recipe.rotationDegrees = 90;
    return recipe;
}

void maskPreviewColorRange(benchmark::State& state)
{
    CoreImageConversionEngine engine(true);
    MaskLayer layer;
    layer.components = {rangeComponent(RangeCubeKey::Membership::colorV2)};
    const NegativeConversionRecipe recipe = turnedRecipe();
    const NegativeAutoAnalysis analysis = fixedAnalysis();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.renderMaskPreview(layer, recipe, negative24MP(), analysis, {}));
}
BENCHMARK(maskPreviewColorRange)->Name("maskPreview/colorRange/24MP")->Unit(benchmark::kMillisecond)->UseRealTime();

void export24MP(benchmark::State& state)
{
    CoreImageConversionEngine engine(true);
    const NegativeAutoAnalysis analysis = fixedAnalysis();
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.renderExport(negative24MP(), turnedRecipe(), analysis, std::nullopt));
}
BENCHMARK(export24MP)->Name("export/24MP")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
