// Applying a saved film base over a large queue: a model of 1,000 frames with realistic recipes
// (three mask layers, one with a 400-point brush stroke, 50 heal spots) over the tests' fake
// services, whose loader and engine answer at once, on the manual scheduler. One iteration is one
// run over 500 of the frames, from the start to the finish; the run's undo step is taken back
// between iterations, untimed. The time is the main thread's processor time (the fakes' decodes
// and analyses run on the worker threads); "perFrame" divides it by the 500 frames. The goal is
// at most 2 ms of main-thread time per frame on 8 cores.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "support/workspace/ModelTestBench.h"

namespace {

using quessel::WorkspaceModel;
using M = WorkspaceModel;

constexpr int frameCount = 1000;
constexpr int runLength = 500;

brisane::NegativeConversionRecipe realisticRecipe(int frame)
{
    brisane::NegativeConversionRecipe recipe;
    recipe.filmType = brisane::FilmType::colorNegative;
    recipe.exposure = 0.01 * frame;
    recipe.contrast = 12;
    (void)recipe.toneCurve.addPoint(0.4, 0.45, brisane::ToneCurveChannel::master);
    for (int layer = 0; layer < 3; ++layer) {
        brisane::MaskLayer mask("Layer " + std::to_string(layer));
        mask.exposure = 0.3;
        brisane::MaskComponent component(layer == 0 ? brisane::MaskKind::brush : brisane::MaskKind::linearGradient);
        if (layer == 0) {
            brisane::MaskBrushStroke stroke;
            for (int point = 0; point < 400; ++point)
                stroke.points.push_back({0.1 + 0.002 * point, 0.3 + 0.0005 * point});
            component.brushStrokes.push_back(std::move(stroke));
        }
        mask.components.push_back(std::move(component));
        recipe.maskLayers.push_back(std::move(mask));
    }
    for (int spot = 0; spot < 50; ++spot) {
        brisane::HealSpot heal;
        heal.x = 0.01 * spot;
        recipe.spots.push_back(heal);
    }
    return recipe;
}

void BM_ApplySavedFilmBaseTo500Of1000Frames(benchmark::State& state)
{
    quessel::test::ModelTestBench bench;
    WorkspaceModel& model = bench.makeModel();
    const brisane::Image scan =
        brisane::makeImage(cv::Mat(120, 180, CV_8UC3, cv::Scalar(90, 100, 110)), brisane::ColorSpace::sRGB());
    brisane::NegativeAutoAnalysis colour;
    colour.filmTypeDetection.classification = brisane::QSFilmTypeClassification::colorNegative;
    bench.engine->setAnalysis(colour);
    M::FrameIDList run;
    for (int frame = 0; frame < frameCount; ++frame) {
        const std::string file = "/scans/roll-" + std::to_string(frame / 36) + "/frame-" + std::to_string(frame) + ".tif";
        bench.imageLoader->setImage(file, scan);
        const brisane::Uuid id = bench.addFrame(file);
        model.modifyJobs([&](M::FrameList& jobs) { jobs.back().recipe = realisticRecipe(frame); });
        if (frame % 2 == 0)
            run.push_back(id);
    }
    quessel::SavedFilmBase base;
    base.id = brisane::Uuid::random();
    base.name = "Portra 400";
    base.sample = brisane::FilmBaseSample{{0.1, 0.9, 0.3, 0.08}, 0.81, 0.55, 0.33, "display-p3"};
    base.fenceFilmType = brisane::FilmType::colorNegative;
    model.setSavedFilmBases({base});

    for (auto _ : state) {
        model.applySavedFilmBase(base.id, run, false);
        bench.scheduler.runUntil([&] { return !model.filmBaseApplyProgress(); });
        state.PauseTiming();
        if (model.filmBaseApplyReport()->appliedCount != runLength)
            state.SkipWithError("not every frame was applied");
        bench.scheduler.runUntilIdle();
        model.undoOrRedo(false);
        model.clearNotYetBuiltCalls();
        bench.scheduler.runUntilIdle();
        state.ResumeTiming();
    }
    state.counters["perFrame"] =
        benchmark::Counter(double(state.iterations()) * runLength, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ApplySavedFilmBaseTo500Of1000Frames)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
