// The canvas's paint path: the preview canvas in a 1000 × 700 window over the model on the
// tests' fake services. Measured on the main thread, from the publication of a preview to the
// end of the canvas's paint: a new 24 MP preview (goal 15 ms on 8 cores) and a new 2 MP one
// (goal 5 ms); a Split drag step, which repaints without a new image (goal 5 ms); a repaint of
// the 1:1 view of a 24 MP preview, which paints only the exposed area.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <opencv2/core.hpp>

#include "Brisane/platform/ImageMat.h"
#include "app/canvas/FittedCanvas.h"
#include "app/canvas/PermanentScrollView.h"
#include "app/canvas/PreviewView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/shell/CanvasToolLayers.h"
#include "support/workspace/ModelTestBench.h"

namespace {

using namespace quessel;

brisane::Image preview(int width, int height, int shade)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC4, cv::Scalar(shade, 120, 60, 255)),
                              brisane::ColorSpace::sRGB());
}

struct CanvasBench {
    explicit CanvasBench(int width, int height)
    {
        WorkspaceModel& model = workspace.makeModel();
        frame = workspace.addFrame("/scans/frame.tif");
        model.setSelectedJobIDs({frame});
        model.setActiveJobID(frame);
        for (int index = 0; index < 2; ++index)
            previews[index] = preview(width, height, 40 + 100 * index);
        model.modifySourcePreviews([&](auto& images) { images[frame] = previews[0]; });
        view = std::make_unique<PreviewView>(model, makeCanvasToolLayers);
        view->resize(1000, 700);
        view->show();
        QCoreApplication::processEvents();
    }

    void publish(int index)
    {
        workspace.model().modifyRenderedPreviews([&](auto& images) { images[frame] = previews[index]; });
    }

    test::ModelTestBench workspace;
    brisane::Uuid frame;
    brisane::Image previews[2];
    std::unique_ptr<PreviewView> view;
};

// Every iteration publishes a bitmap the canvas has never seen (made outside the timing).
void newPreviewReachesTheScreen(benchmark::State& state, int width, int height)
{
    CanvasBench bench(width, height);
    int shade = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bench.previews[1] = brisane::Image();
        bench.workspace.model().modifyRenderedPreviews([&](auto& images) { images.erase(bench.frame); });
        bench.previews[1] = preview(width, height, shade++ % 200);
        state.ResumeTiming();
        bench.publish(1);
        bench.view->fittedCanvas().repaint();
    }
}

void BM_NewPreview24MP(benchmark::State& state) { newPreviewReachesTheScreen(state, 6000, 4000); }
void BM_NewPreview2MP(benchmark::State& state) { newPreviewReachesTheScreen(state, 1732, 1155); }

void BM_SplitDragStep(benchmark::State& state)
{
    CanvasBench bench(6000, 4000);
    bench.publish(1);
    bench.workspace.model().setPreviewMode(WorkspaceModel::PreviewMode::split);
    double position = 0.3;
    for (auto _ : state) {
        position = position > 0.7 ? 0.3 : position + 0.01;
        bench.workspace.model().setSplitPosition(position);
        bench.view->fittedCanvas().repaint();
    }
}

void BM_ActualSizeRepaint24MP(benchmark::State& state)
{
    CanvasBench bench(6000, 4000);
    bench.publish(1);
    bench.workspace.model().setZoomMode(WorkspaceModel::ZoomMode::actual);
    QCoreApplication::processEvents();
    QWidget* document = bench.view->actualSizeView()->widget();
    const QRect exposed = document->visibleRegion().boundingRect();
    for (auto _ : state)
        document->repaint(exposed);
    state.counters["exposed_px"] = double(exposed.width()) * exposed.height();
}

BENCHMARK(BM_NewPreview24MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NewPreview2MP)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitDragStep)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActualSizeRepaint24MP)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
