// Editing mask components of a heavily painted frame: 20 mask layers of 200 brush strokes of 500
// points each and one radial component, in the real model over the tests' fakes on the manual
// scheduler (renders and saves are requested but not run). One iteration of the drag is one
// radius-handle setter call (a drag is 100 of them); the deletion is one layer deleted and its
// undo. The goal is at most 2 ms of main-thread time per setter call. The brush's stroke and the
// painted-mask check that every render request, overlay refresh and save runs are at the end.

#include <vector>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "support/workspace/ModelTestBench.h"

namespace {

using quessel::WorkspaceModel;

constexpr int layerCount = 20;
constexpr int strokesPerLayer = 200;
constexpr int pointsPerStroke = 500;

brisane::MaskLayer paintedLayer(int layer)
{
    brisane::MaskLayer mask("Layer " + std::to_string(layer));
    mask.exposure = 0.3;
    brisane::MaskComponent brush(brisane::MaskKind::brush);
    for (int stroke = 0; stroke < strokesPerLayer; ++stroke) {
        brisane::MaskBrushStroke painted;
        for (int point = 0; point < pointsPerStroke; ++point)
            painted.points.push_back({0.001 * point, 0.004 * stroke});
        brush.brushStrokes.push_back(std::move(painted));
    }
    mask.components.push_back(std::move(brush));
    return mask;
}

class PaintedFrame {
public:
    PaintedFrame()
    {
        WorkspaceModel& model = bench.makeModel();
        const brisane::Uuid frame = bench.addFrame("/scans/painted.tif");
        brisane::NegativeConversionRecipe recipe;
        for (int layer = 0; layer < layerCount; ++layer)
            recipe.maskLayers.push_back(paintedLayer(layer));
        brisane::MaskComponent ellipse(brisane::MaskKind::radialGradient);
        radialLayer = recipe.maskLayers.back().id;
        radial = ellipse.id;
        recipe.maskLayers.back().components.push_back(ellipse);
        model.modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs.back().recipe = std::move(recipe); });
        model.selectFrames({frame});
        settle();
    }

    WorkspaceModel& model() { return bench.model(); }
    // The requested renders and the trace of members not built yet, out of the timed part.
    void settle()
    {
        bench.scheduler.runUntilIdle();
        model().clearNotYetBuiltCalls();
    }

    quessel::test::ModelTestBench bench;
    brisane::Uuid radialLayer;
    brisane::Uuid radial;
};

void BM_RadiusHandleDragSetterCall(benchmark::State& state)
{
    PaintedFrame frame;
    int step = 0;
    for (auto _ : state) {
        const double x = 0.55 + 0.003 * (step++ % 100);  // one drag of 100 calls, over and over
        benchmark::DoNotOptimize(frame.model().resizeRadialComponentX(frame.radialLayer, frame.radial, x, 0.5, 1.5));
        if (step % 100 == 0) {
            state.PauseTiming();
            frame.settle();
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_RadiusHandleDragSetterCall)->Unit(benchmark::kMillisecond);

void BM_DeleteALayerAndUndo(benchmark::State& state)
{
    PaintedFrame frame;
    for (auto _ : state) {
        const brisane::Uuid layer = frame.model().activeJob()->recipe.maskLayers.front().id;
        frame.model().deleteMaskLayer(layer);
        frame.model().undoOrRedo(false);
        state.PauseTiming();
        frame.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteALayerAndUndo)->Unit(benchmark::kMillisecond);

// The brush: one stroke of 500 points painted on the heavy frame's first layer (mapped, appended
// to a copy of the recipe, its undo step, the recomposition record and the render, overlay and
// save requests), and the check every render request, overlay refresh and save runs first, which
// compares the record's recipe with the frame's. Goals: 3 ms per stroke, 0.1 ms per check.
class BrushOnPaintedFrame : public PaintedFrame {
public:
    BrushOnPaintedFrame()
    {
        const brisane::NegativeConversionJob& active = *model().activeJob();
        model().modifySourcePreviews([&](auto& previews) {
            previews[active.id()] = brisane::makeImage(cv::Mat(400, 600, CV_8UC3, cv::Scalar::all(128)),
                                                       brisane::ColorSpace::sRGB());
        });
        const brisane::MaskLayer& layer = active.recipe.maskLayers.front();
        model().setActiveTool(WorkspaceModel::Tool::mask);
        model().activateBrushComponent(layer.id, layer.components.front().id);
        for (int point = 0; point < pointsPerStroke; ++point)
            stroke.push_back({0.1 + 0.0015 * point, 0.3 + 0.0005 * point});
        settle();
    }

    std::vector<brisane::Point> stroke;
};

void BM_PaintBrushStroke(benchmark::State& state)
{
    BrushOnPaintedFrame frame;
    for (auto _ : state) {
        frame.model().paintBrushStroke(frame.stroke, 0.02);
        state.PauseTiming();
        frame.model().undoOrRedo(false);
        frame.settle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PaintBrushStroke)->Unit(benchmark::kMillisecond);

void BM_DropStaleBrushRecompositionCheck(benchmark::State& state)
{
    BrushOnPaintedFrame frame;
    frame.model().paintBrushStroke(frame.stroke, 0.02);
    if (!frame.model().brushRecompositionProgress())
        state.SkipWithError("the stroke made no recomposition record");
    for (auto _ : state)
        frame.model().dropStaleBrushRecomposition();
    if (!frame.model().brushRecompositionProgress())
        state.SkipWithError("the record of the current recipe was dropped");
}
BENCHMARK(BM_DropStaleBrushRecompositionCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
