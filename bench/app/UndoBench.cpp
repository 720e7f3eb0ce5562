// Undo and redo in a large queue: a model of 500 frames with realistic recipes (three mask
// layers, one with a brush stroke of 400 points, 50 heal spots, carried members) over the
// tests' fake services, on the manual scheduler (renders and saves are not run). One
// iteration of each undo benchmark is one undo and one redo; the drag is one call of the
// active-recipe update path. The goal is at most 1 ms per command, the re-render excluded.

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"

namespace {

using quessel::WorkspaceModel;
using M = WorkspaceModel;

constexpr int frameCount = 500;

brisane::NegativeConversionRecipe realisticRecipe(int frame)
{
    brisane::NegativeConversionRecipe recipe;
    recipe.exposure = 0.01 * frame;
    recipe.contrast = 12;
    (void)recipe.toneCurve.addPoint(0.4, 0.45, brisane::ToneCurveChannel::master);
    recipe.qsToneStartingPointID = "custom";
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
        heal.engine = brisane::HealSpot::donorLevelEngine;
        recipe.spots.push_back(heal);
    }
    recipe.unknownMembers.emplace("laterFeature", brisane::RecipeUnknownValue::string("kept as written"));
    recipe.unknownMembers.emplace("laterAmount", brisane::RecipeUnknownValue::integer(3));
    return recipe;
}

// The bench's model: 500 frames, each with its queue pictures and analyses, frame 250 active.
class LargeQueue {
public:
    LargeQueue()
    {
        WorkspaceModel& model = bench.makeModel();
        const brisane::Image thumbnail =
            brisane::makeImage(cv::Mat(170, 256, CV_8UC3, cv::Scalar(90, 100, 110)), brisane::ColorSpace::sRGB());
        for (int frame = 0; frame < frameCount; ++frame) {
            const brisane::Uuid id = bench.addFrame("/scans/roll-" + std::to_string(frame / 36) + "/frame-"
                                                    + std::to_string(frame) + ".tif");
            frames.push_back(id);
            model.modifyJobs([&](M::FrameList& jobs) { jobs.back().recipe = realisticRecipe(frame); });
            model.modifyThumbnails([&](M::ImagesByFrame& images) { images[id] = thumbnail; });
            model.modifyPositiveThumbnails([&](M::ImagesByFrame& images) { images[id] = thumbnail; });
            model.modifyThumbnailAnalyses([&](M::AnalysesByFrame& analyses) { analyses[id] = {}; });
            model.modifyAnalyses([&](M::AnalysesByFrame& analyses) { analyses[id] = {}; });
        }
        model.selectFrames({active()});
        model.clearNotYetBuiltCalls();
    }

    WorkspaceModel& model() { return bench.model(); }
    const brisane::Uuid& active() const { return frames[250]; }

    // One undo and one redo; the trace of the members not built yet is emptied now and then.
    void undoThenRedo()
    {
        model().undoOrRedo(false);
        model().undoOrRedo(true);
        if (model().notYetBuiltCalls().size() > 10000)
            model().clearNotYetBuiltCalls();
    }

    quessel::test::ModelTestBench bench;
    std::vector<brisane::Uuid> frames;
};

void BM_UndoRedoSliderEditOfTheActiveFrame(benchmark::State& state)
{
    LargeQueue queue;
    queue.model().commitCoalescedEdit(queue.active());
    queue.model().modifyJobs([](M::FrameList& jobs) { jobs[250].recipe.exposure += 0.5; });
    for (auto _ : state)
        queue.undoThenRedo();
}
BENCHMARK(BM_UndoRedoSliderEditOfTheActiveFrame)->Unit(benchmark::kMicrosecond);

void BM_UndoRedoPasteOnAnotherFrame(benchmark::State& state)
{
    LargeQueue queue;
    const brisane::Uuid target = queue.frames[10];
    queue.model().setLastRecipeEditDate(std::nullopt);
    queue.model().commitEdit({target});
    queue.model().modifyJobs([&](M::FrameList& jobs) {
        jobs[10].recipe = jobs[10].recipe.applyingSettings(jobs[250].recipe);
    });
    for (auto _ : state) {
        queue.undoThenRedo();  // the undo shows the pasted frame: it becomes the active one
        state.PauseTiming();
        queue.model().selectFrames({queue.active()});
        state.ResumeTiming();
    }
}
BENCHMARK(BM_UndoRedoPasteOnAnotherFrame)->Unit(benchmark::kMicrosecond);

void BM_UndoRedoRemovalOfOneFrame(benchmark::State& state)
{
    LargeQueue queue;
    queue.model().removeFromQueue({queue.frames[100]});
    for (auto _ : state)
        queue.undoThenRedo();
}
BENCHMARK(BM_UndoRedoRemovalOfOneFrame)->Unit(benchmark::kMicrosecond);

void BM_UpdateActiveRecipeDuringADrag(benchmark::State& state)
{
    LargeQueue queue;
    double exposure = 0;
    for (auto _ : state) {
        brisane::NegativeConversionRecipe edited = queue.model().activeJob()->recipe;
        edited.exposure = exposure += 0.001;
        benchmark::DoNotOptimize(queue.model().updateActiveRecipe(std::move(edited), true));
        if (queue.model().notYetBuiltCalls().size() > 10000)
            queue.model().clearNotYetBuiltCalls();
    }
}
BENCHMARK(BM_UpdateActiveRecipeDuringADrag)->Unit(benchmark::kMicrosecond);

}  // namespace
