// The render chain with the default recipe (automatic film type, neutral profile) on synthetic
// colour negatives with an orange base:
//   preview/2MP      an 8-bit sRGB preview of a 1732 × 1155 16-bit scan
//   preview/24MP     the same of a 6000 × 4000 scan (the full-resolution preview after a drag)
//   export/24MP      a 16-bit full-size export of a 6000 × 4000 16-bit scan
//   endToEnd/24MP    decode of a 6000 × 4000 16-bit TIFF, analysis, export render and the
//                    16-bit LZW TIFF with its sidecar through the export service
// Each reports the engine's peak pixel-buffer bytes (peakMB) and the process's peak resident
// size (maxRssMB). Bitmaps are written band by band from the final pass, so a chain without
// area stages holds no pixel buffer at all (peakMB 0); the bands in flight (about 512 KB of
// scratch per thread) are not counted there.
//   preview/2MP/heavy   the preview of a heavy edit (texture and clarity, dehaze, colour
//                    grading, a tone curve with luminance points, and two mask layers: a
//                    linear gradient and a brush with exposure and contrast, a colour range with saturation
//                    and a grading wheel), re-rendered after a grading change each time, as a
//                    slider drag does
//   preview/2MP/heavy/dehaze   the same after a change of the dehaze amount
//   preview/2MP/heavy/layerAmount   the same after a change of a layer's saturation
//   preview/2MP/heavy/exposure   the same after an exposure change, which the dehaze evidence
//                    is measured again for (back and forth between two values: the evidence of
//                    both stays cached)
//   preview/2MP/heavy/exposureDrag   an exposure drag through new values: the evidence is
//                    measured on every render
//   preview/2MP/heavy/layerDehaze   the heavy edit with a dehaze on the gradient layer too,
//                    re-rendered after a change of that layer's dehaze (its evidence cached)
//   export/24MP/heavy   the export of the same edit
//   dehazeEvidence/2MP, dehazeEvidence/24MP   the cost of an evidence miss: the airlight measured
//                    on the evidence queue from the kept positive of the default recipe
//   dehazeDepthMaps/2MP   the depth maps of that positive, made again on every change before the
//                    dehaze
// The heavy benches report evidenceComputations: how many times the airlight was measured
// during the timed renders (a grading drag must hit the cache: 0). A drag of a slider that acts
// after the frame's dehaze finds the image before it and its depth maps kept by the engine.
// previewStages/oneThread/N break the preview down on one thread (see there).
//   build/bench/RenderChainBench --benchmark_min_time=2
// On a machine others load, compare cpuMsPerIteration rather than the wall time, best with the
// bench held to one core (the renders of the dehaze and its evidence use every thread the
// process may use, so previewHeavy/oneThread does not see them):
//   taskset -c 0 build/bench/RenderChainBench --benchmark_filter='preview/2MP/heavy'
// and profile a case the same way (perf record -F 2000 -g, then perf report --no-children).
#include <sys/resource.h>

#include <cmath>
#include <filesystem>

#include <benchmark/benchmark.h>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/WorkingSpaceSource.h"
#include "Brisane/engine/dehaze/DehazeEvaluator.h"
#include "Brisane/engine/filters/ColorMatching.h"
#include "Brisane/engine/filters/ColorTable.h"
#include "Brisane/engine/pipeline/PointRun.h"
#include "Brisane/engine/stages/ColorGrading.h"
#include "Brisane/engine/pipeline/BitmapOutput.h"
#include "Brisane/engine/pipeline/Render.h"
#include "Brisane/engine/pipeline/SourceImage.h"
#include "Brisane/engine/pipeline/PixelBuffer.h"
#include "Brisane/io/NegativeImageLoader.h"
#include "Brisane/io/PositiveExportService.h"
#include "Brisane/io/SidecarRecipeFromRecipe.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/platform/ImageMat.h"
#include "bench/ProcessorTime.h"

namespace {

using namespace brisane;
namespace fs = std::filesystem;

// A negative of a smooth scene: every channel's transmittance falls from the orange base
// (0.80, 0.45, 0.22) as the scene brightens, with a little per-pixel texture.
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

// The process's peak resident memory so far, as the maxRssMB counter.
void reportMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peakMB"] = double(PixelBuffer::peakBytes()) / 1e6;
    state.counters["maxRssMB"] = double(usage.ru_maxrss) / 1024.0;
}

// The heavy edit of the slider-drag benches.
NegativeConversionRecipe heavyRecipe()
{
    NegativeConversionRecipe recipe;
    recipe.presenceAlgorithmVersion = "presence-v1";
    recipe.texture = 35;
    recipe.clarity = 25;
    recipe.dehazeAlgorithmVersion = "dehaze-v2";
    recipe.dehaze = 30;
    recipe.gradeShadowsHue = 220;
    recipe.gradeShadowsAmount = 30;
    recipe.gradeHighlightsHue = 45;
    recipe.gradeHighlightsAmount = 20;
    recipe.toneCurve.setPoints({{0, 0}, {0.25, 0.2}, {0.75, 0.82}, {1, 1}}, ToneCurveChannel::luminance);
    recipe.toneCurve.setPoints({{0, 0}, {0.5, 0.55}, {1, 1}}, ToneCurveChannel::master);

    MaskLayer gradient("Sky");
    MaskComponent linear(MaskKind::linearGradient);
    linear.startX = 0.5;
    linear.startY = 0.0;
    linear.endX = 0.5;
    linear.endY = 0.45;
    gradient.components.push_back(linear);
    // A brushed patch added to the gradient: its raster comes from the engine's cache on every
    // re-render.
    MaskComponent brushed(MaskKind::brush);
    MaskBrushStroke stroke;
    stroke.points = {{0.2, 0.6}, {0.35, 0.65}, {0.5, 0.62}};
    stroke.radius = 0.05;
    brushed.brushStrokes.push_back(stroke);
    gradient.components.push_back(brushed);
    gradient.exposure = -0.6;
    gradient.contrast = 20;
    recipe.maskLayers.push_back(gradient);

    MaskLayer colours("Foliage");
    MaskComponent range(MaskKind::colorRange);
    MaskColorSample sample;
    sample.lightness = 55;
    sample.a = -20;
    sample.b = 35;
    range.colorSamples.push_back(sample);
    range.colorTolerance = 25;
    range.colorFeather = 10;
    colours.components.push_back(range);
    colours.saturation = 25;
    colours.gradeMidtonesHue = 100;
    colours.gradeMidtonesAmount = 30;
    recipe.maskLayers.push_back(colours);
    return recipe;
}

// The default recipe's preview of a Width × Height frame, the frame's first render done before
// the clock starts.
template <int Width, int Height>
void defaultPreview(benchmark::State& state)
{
    static const Image negative = syntheticNegative(Width, Height);
    static const NegativeAutoAnalysis analysis = fixedAnalysis();
    CoreImageConversionEngine engine(true);
    benchmark::DoNotOptimize(engine.renderPreview(negative, NegativeConversionRecipe(), analysis));
    PixelBuffer::resetPeakBytes();
    const CpuTimer cpu;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.renderPreview(negative, NegativeConversionRecipe(), analysis));
    cpu.report(state);
    reportMemory(state);
}
BENCHMARK_TEMPLATE(defaultPreview, 1732, 1155)->Name("preview/2MP")->Unit(benchmark::kMillisecond)->UseRealTime();
// The full-resolution preview of a 24-megapixel frame, as a slider drag's end publishes it.
BENCHMARK_TEMPLATE(defaultPreview, 6000, 4000)->Name("preview/24MP")->Unit(benchmark::kMillisecond)->UseRealTime();

// The heavy preview re-rendered after each `drag` of one slider, the frame's first render done
// before the clock starts;
// `edit` changes the heavy recipe before that.
template <class Drag, class Edit = void (*)(NegativeConversionRecipe&)>
void heavyPreviewDrag(benchmark::State& state, Drag drag, Edit edit = [](NegativeConversionRecipe&) {})
{
    static const Image negative = syntheticNegative(1732, 1155);
    static const NegativeAutoAnalysis analysis = fixedAnalysis();
    CoreImageConversionEngine engine(true);
    NegativeConversionRecipe recipe = heavyRecipe();
    edit(recipe);
    benchmark::DoNotOptimize(engine.renderPreview(negative, recipe, analysis));  // the first render of the frame
    PixelBuffer::resetPeakBytes();
    const std::int64_t evidenceBefore = CoreImageConversionEngine::dehazeEvidenceComputationCount();
    const CpuTimer cpu;
    for (auto _ : state) {
        drag(recipe);
        benchmark::DoNotOptimize(engine.renderPreview(negative, recipe, analysis));
    }
    cpu.report(state);
    reportMemory(state);
    state.counters["evidenceComputations"] =
        double(CoreImageConversionEngine::dehazeEvidenceComputationCount() - evidenceBefore);
}

void preview2MPHeavy(benchmark::State& state)
{
    heavyPreviewDrag(state, [](NegativeConversionRecipe& recipe) {
        recipe.gradeShadowsAmount = recipe.gradeShadowsAmount == 30 ? 32 : 30;  // a grading drag
    });
}
BENCHMARK(preview2MPHeavy)->Name("preview/2MP/heavy")->Unit(benchmark::kMillisecond)->UseRealTime();

// A drag of the dehaze slider: the evidence stays in the cache.
void preview2MPHeavyDehaze(benchmark::State& state)
{
    heavyPreviewDrag(state, [](NegativeConversionRecipe& recipe) {
        recipe.dehaze = recipe.dehaze == 20 ? 22 : 20;
    });
}
BENCHMARK(preview2MPHeavyDehaze)->Name("preview/2MP/heavy/dehaze")->Unit(benchmark::kMillisecond)->UseRealTime();

// A drag of a layer's amount: the colour layer's saturation.
void preview2MPHeavyLayerAmount(benchmark::State& state)
{
    heavyPreviewDrag(state, [](NegativeConversionRecipe& recipe) {
        MaskLayer& colours = recipe.maskLayers[1];
        colours.saturation = colours.saturation == 25 ? 27 : 25;
    });
}
BENCHMARK(preview2MPHeavyLayerAmount)->Name("preview/2MP/heavy/layerAmount")->Unit(benchmark::kMillisecond)->UseRealTime();

// A drag of a layer's own dehaze: the layer keeps the image it dehazes in memory, its evidence
// comes from the cache.
void preview2MPHeavyLayerDehaze(benchmark::State& state)
{
    heavyPreviewDrag(
        state,
        [](NegativeConversionRecipe& recipe) {
            MaskLayer& sky = recipe.maskLayers[0];
            sky.dehaze = sky.dehaze == 25 ? 27 : 25;
        },
        [](NegativeConversionRecipe& recipe) { recipe.maskLayers[0].dehaze = 25; });
}
BENCHMARK(preview2MPHeavyLayerDehaze)->Name("preview/2MP/heavy/layerDehaze")->Unit(benchmark::kMillisecond)->UseRealTime();

// An exposure drag: everything from the frame's exposure on changes, the dehaze evidence too.
void preview2MPHeavyExposure(benchmark::State& state)
{
    heavyPreviewDrag(state, [](NegativeConversionRecipe& recipe) {
        recipe.exposure = recipe.exposure == 0 ? 0.05 : 0;
    });
}
BENCHMARK(preview2MPHeavyExposure)->Name("preview/2MP/heavy/exposure")->Unit(benchmark::kMillisecond)->UseRealTime();

// An exposure drag through a new value on every render, as a hand on the slider gives: nothing
// from before the dehaze is found kept, and the evidence is measured every time (the bench above
// goes back and forth between two values, whose evidence stays cached).
void preview2MPHeavyExposureDrag(benchmark::State& state)
{
    double exposure = 0;
    heavyPreviewDrag(state, [&exposure](NegativeConversionRecipe& recipe) {
        exposure += 0.001;
        recipe.exposure = exposure;
    });
}
BENCHMARK(preview2MPHeavyExposureDrag)->Name("preview/2MP/heavy/exposureDrag")->Unit(benchmark::kMillisecond)->UseRealTime();

void export24MP(benchmark::State& state)
{
    static const Image negative = syntheticNegative(6000, 4000);
    static const NegativeAutoAnalysis analysis = fixedAnalysis();
    CoreImageConversionEngine engine(true);
    PixelBuffer::resetPeakBytes();
    const CpuTimer cpu;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.renderExport(negative, NegativeConversionRecipe(), analysis, std::nullopt));
    cpu.report(state);
    reportMemory(state);
}
BENCHMARK(export24MP)->Name("export/24MP")->Unit(benchmark::kMillisecond)->UseRealTime();

// The same written at a 3000-pixel long edge (the export's most common size): the full-size
// positive resampled with Lanczos. Page faults per render beside the times: first touches of
// fresh memory in small pages were most of this render's time.
void export24MPAt3000(benchmark::State& state)
{
    static const Image negative = syntheticNegative(6000, 4000);
    static const NegativeAutoAnalysis analysis = fixedAnalysis();
    CoreImageConversionEngine engine(true);
    PixelBuffer::resetPeakBytes();
    const CpuTimer cpu;
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.renderExport(negative, NegativeConversionRecipe(), analysis, 3000));
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    state.counters["faultsPerIteration"] = double(after.ru_minflt - before.ru_minflt) / double(state.iterations());
    cpu.report(state);
    reportMemory(state);
}
BENCHMARK(export24MPAt3000)->Name("export/24MP/at3000")->Unit(benchmark::kMillisecond)->UseRealTime();

void export24MPHeavy(benchmark::State& state)
{
    static const Image negative = syntheticNegative(6000, 4000);
    static const NegativeAutoAnalysis analysis = fixedAnalysis();
    CoreImageConversionEngine engine(true);
    const NegativeConversionRecipe recipe = heavyRecipe();
    PixelBuffer::resetPeakBytes();
    const std::int64_t evidenceBefore = CoreImageConversionEngine::dehazeEvidenceComputationCount();
    const CpuTimer cpu;
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.renderExport(negative, recipe, analysis, std::nullopt));
    cpu.report(state);
    reportMemory(state);
    state.counters["evidenceComputations"] =
        double(CoreImageConversionEngine::dehazeEvidenceComputationCount() - evidenceBefore);
}

// An evidence miss: the airlight of the kept positive (the chain keeps the image it measures,
// so the positive's own render is not part of the miss).
// The image the dehaze keeps of a synthetic negative's positive under the default recipe.
RenderImage keptDefaultPositive(int width, int height)
{
    CoreImageConversionEngine engine(true);
    return DehazeEvaluator::keptImage(engine.pipelineImage(syntheticNegative(width, height), NegativeConversionRecipe(),
                                                           fixedAnalysis(), {}, 1.0, std::nullopt));
}

void dehazeEvidence(benchmark::State& state)
{
    const bool large = state.range(0) == 24;
    const RenderImage kept = large ? keptDefaultPositive(6000, 4000) : keptDefaultPositive(1732, 1155);
    const CpuTimer cpu;
    for (auto _ : state)
        benchmark::DoNotOptimize(DehazeEvaluator::airlightEvidence(kept, 1.0));
    cpu.report(state);
}
BENCHMARK(dehazeEvidence)->Name("dehazeEvidence")->Arg(2)->Arg(24)->Unit(benchmark::kMillisecond)->UseRealTime();

// The depth maps of the kept positive of the default recipe at 2 MP (made at full size, kept as
// planes), as every change before the dehaze makes them again.
void dehazeDepthMaps(benchmark::State& state)
{
    const RenderImage kept = keptDefaultPositive(1732, 1155);
    const CpuTimer cpu;
    for (auto _ : state)
        benchmark::DoNotOptimize(DehazeEvaluator::dehazeStage(kept, std::nullopt, {0.8, 0.75, 0.7}, 1.0));
    cpu.report(state);
}
BENCHMARK(dehazeDepthMaps)->Name("dehazeDepthMaps/2MP")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(export24MPHeavy)->Name("export/24MP/heavy")->Unit(benchmark::kMillisecond)->UseRealTime();

void endToEnd24MP(benchmark::State& state)
{
    const fs::path folder = fs::temp_directory_path() / "quessel-render-chain-bench";
    fs::create_directories(folder);
    const fs::path input = folder / "negative.tif";
    if (!fs::exists(input))
        PositiveExportService::writeTIFF16(syntheticNegative(6000, 4000), folder / "scan.tif", folder,
                                           {.destination = input});
    const fs::path output = folder / "positive.tif";
    CoreImageConversionEngine engine(true);
    PixelBuffer::resetPeakBytes();
    const CpuTimer cpu;
    for (auto _ : state) {
        fs::remove(output);
        const Image negative = loadFullResolution(input, DecodePriority::fullResolution);
        const NegativeAutoAnalysis analysis = engine.analyze(negative);
        NegativeConversionRecipe recipe;
        recipe.qsAnalysisVersion = CoreImageConversionEngine::qsAnalysisVersion;
        recipe.qsFilmTypeDetection = analysis.filmTypeDetection;
        const Image positive = engine.renderExport(negative, recipe, analysis, std::nullopt);
        PositiveExportOptions options;
        options.destination = output;
        options.recipe = sidecarRecipeFrom(recipe);
        benchmark::DoNotOptimize(PositiveExportService::writeTIFF16(positive, input, folder, options));
    }
    cpu.report(state);
    reportMemory(state);
    fs::remove_all(folder);
}
BENCHMARK(endToEnd24MP)->Name("endToEnd/24MP")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
namespace {

// The preview's pieces on one thread (processor time per 2-megapixel frame): 0 the chain in the
// working space, 1 the chain matched into sRGB, 2 the source decoded into the working space,
// 3 the source read without colour matching, 4 the chain quantised to an 8-bit bitmap.
void previewStages(benchmark::State& state)
{
    static const Image negative = syntheticNegative(1732, 1155);
    static const NegativeAutoAnalysis analysis = fixedAnalysis();
    CoreImageConversionEngine engine(true);
    const RenderImage image = engine.pipelineImage(negative, NegativeConversionRecipe(), analysis, {}, 1.0, std::nullopt);
    RenderSettings one;
    one.threads = 1;
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0: benchmark::DoNotOptimize(render(image, image.extent(), one)); break;
        case 1:
            benchmark::DoNotOptimize(render(colorMatchedFromWorkingSpace(image, NamedColorSpace::sRGB), image.extent(), one));
            break;
        case 2: benchmark::DoNotOptimize(render(workingSpaceImage(negative), image.extent(), one)); break;
        case 3: benchmark::DoNotOptimize(render(imageFromBitmap(negative), image.extent(), one)); break;
        default: {
            PixelBuffer pixels = render(image, image.extent(), one);
            benchmark::DoNotOptimize(bitmapFromBuffer(pixels, PixelDepth::uint8, ColorSpace::sRGB()));
        }
        }
    }
}
BENCHMARK(previewStages)->Name("previewStages/oneThread")->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

// The heavy preview's re-render after a grading change on one thread, graph building included:
// the figure to read on a loaded machine, and the one to count instructions of
//   valgrind --tool=callgrind --toggle-collect='*previewHeavyOneThread*' build/bench/RenderChainBench \
//       --benchmark_filter=previewHeavy/oneThread --benchmark_min_time=0.000001
void previewHeavyOneThread(benchmark::State& state)
{
    static const Image negative = syntheticNegative(1732, 1155);
    static const NegativeAutoAnalysis analysis = fixedAnalysis();
    CoreImageConversionEngine engine(true);
    NegativeConversionRecipe recipe = heavyRecipe();
    RenderSettings one;
    one.threads = 1;
    auto preview = [&] {
        const RenderImage image = engine.pipelineImage(negative, recipe, analysis, {}, 1.0, std::nullopt);
        return renderedBitmap(colorMatchedFromWorkingSpace(image, NamedColorSpace::sRGB), image.extent(),
                              PixelDepth::uint8, ColorSpace::sRGB(), one);
    };
    benchmark::DoNotOptimize(preview());  // the first render of the frame fills the caches
    for (auto _ : state) {
        recipe.gradeShadowsAmount = recipe.gradeShadowsAmount == 30 ? 32 : 30;
        benchmark::DoNotOptimize(preview());
    }
}
BENCHMARK(previewHeavyOneThread)->Name("previewHeavy/oneThread")->Unit(benchmark::kMillisecond);

}  // namespace
namespace {

// A folded run's colour table built from its stages (a slider drag rebuilds the table of the run
// it changes once per render): the frame's grading, at Arg lattice points per channel.
void colorTableBuild(benchmark::State& state)
{
    const RenderImage input = imageFromBitmap(syntheticNegative(8, 8));
    const RenderImage graded = applyColorGrading(input, ColorGradingWheels::of(heavyRecipe()));
    const std::optional<PointRun> run = PointRun::between(input, graded);
    const CpuTimer cpu;
    for (auto _ : state)
        benchmark::DoNotOptimize(ColorTable::ofRun(*run, int(state.range(0))));
    cpu.report(state);
}
BENCHMARK(colorTableBuild)->Name("colorTableBuild")->Arg(33)->Arg(49)->Arg(65)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 2-megapixel frame looked up in the frame grading's table of Arg points on one thread (the
// heavy preview looks up some three frames' worth in its tables per render), band by band as
// the final pass does.
void colorTableLookup2MP(benchmark::State& state)
{
    const RenderImage negative = imageFromBitmap(syntheticNegative(1732, 1155));
    const RenderImage input = imageFromBuffer(std::make_shared<const PixelBuffer>(render(negative, negative.extent())));
    const RenderImage graded = applyColorGrading(input, ColorGradingWheels::of(heavyRecipe()));
    const std::optional<PointRun> run = PointRun::between(input, graded);
    const RenderImage lookedUp = colorTableLookup(input, ColorTable::ofRun(*run, int(state.range(0))), *run);
    const CpuTimer cpu;
    for (auto _ : state)
        renderBands(lookedUp, input.extent(), {1, 0}, [](const ConstBand& band) { benchmark::DoNotOptimize(band.data); });
    cpu.report(state);
}
BENCHMARK(colorTableLookup2MP)->Name("colorTableLookup/2MP/oneThread")->Arg(17)->Arg(65)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
