// The mask edit layer's handle drag: a 1600 × 1000 frame with 10 mask layers (a linear and a
// radial gradient each) and the selected layer's overlay shown as the red tint, in a
// 1000 × 700 canvas over the model on the tests' fake services (renders are requested but not
// run). Each iteration moves the selected layer's linear start handle by one pointer event and
// repaints the layer: one commit and one repaint, measured on the main thread (goal ≤ 2 ms).
// The other cases take it apart: the commit alone (the model's edit, the canvas following it and
// the layer's display list), the layer's repaint with and without the cached tint, and the
// fitted canvas's own repaint beneath it.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <opencv2/core.hpp>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/FittedCanvas.h"
#include "app/canvas/PreviewView.h"
#include "app/masking/MaskEditLayer.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/shell/CanvasToolLayers.h"
#include "support/workspace/ModelTestBench.h"

namespace {

using namespace quessel;

brisane::Image greyImage(int width, int height, int shade)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC4, cv::Scalar(shade, shade, shade, 255)),
                              brisane::ColorSpace::sRGB());
}

struct MaskEditLayerBench {
    MaskEditLayerBench()
    {
        WorkspaceModel& model = workspace.makeModel();
        frame = workspace.addFrame("/scans/frame.tif");
        model.setSelectedJobIDs({frame});
        model.setActiveJobID(frame);
        model.modifySourcePreviews([&](auto& images) { images[frame] = greyImage(1600, 1000, 90); });
        std::vector<brisane::MaskLayer> layers(10);
        for (brisane::MaskLayer& layer : layers) {
            layer.exposure = 0.4;
            brisane::MaskComponent gradient(brisane::MaskKind::linearGradient);
            layer.components = {gradient, brisane::MaskComponent(brisane::MaskKind::radialGradient)};
        }
        model.modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = layers; });
        view = std::make_unique<PreviewView>(model, makeCanvasToolLayers);
        view->resize(1000, 700);
        view->show();
        model.selectMaskLayer(layers[5].id);
        cv::Mat mask(1000, 1600, CV_8UC4, cv::Scalar(0, 0, 0, 255));
        mask.rowRange(0, 400).setTo(cv::Scalar(255, 255, 255, 255));
        model.setMaskOverlayImage(brisane::makeImage(mask, brisane::ColorSpace::sRGB()));
        for (CanvasToolLayer* each : view->toolLayers())
            if (auto* found = qobject_cast<MaskEditLayer*>(each))
                layer = found;
        QCoreApplication::processEvents();
        layer->repaint();
    }

    void send(QEvent::Type type, QPointF position, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, position, layer->mapToGlobal(position), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(layer, &event);
    }

    test::ModelTestBench workspace;
    brisane::Uuid frame;
    std::unique_ptr<PreviewView> view;
    MaskEditLayer* layer = nullptr;
};

void BM_LinearHandleMove(benchmark::State& state)
{
    MaskEditLayerBench bench;
    const QPointF start = *bench.layer->viewPoint({0.5, 0.2});
    bench.send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        const QPointF to = start + QPointF(step % 100, (step * 7) % 60);
        ++step;
        bench.send(QEvent::MouseMove, to, Qt::LeftButton);
        QCoreApplication::processEvents();  // the layer's repaint of what the move changed
    }
    bench.send(QEvent::MouseButtonRelease, start, Qt::NoButton);
}

// The selected layer's ellipse moved by its centre handle: the outline changes at every move.
void BM_RadialCentreMove(benchmark::State& state)
{
    MaskEditLayerBench bench;
    const brisane::MaskComponent& ellipse = bench.workspace.model().activeJob()->recipe.maskLayers[5].components[1];
    const QPointF start = *bench.layer->viewPoint({ellipse.centerX, ellipse.centerY});
    bench.send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        const QPointF to = start + QPointF(step % 100, (step * 7) % 60);
        ++step;
        bench.send(QEvent::MouseMove, to, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    bench.send(QEvent::MouseButtonRelease, start, Qt::NoButton);
}

// The commit alone: the model's edit, the canvas following it and the layer's display list.
void BM_LinearHandleMoveWithoutRepaint(benchmark::State& state)
{
    MaskEditLayerBench bench;
    const QPointF start = *bench.layer->viewPoint({0.5, 0.2});
    bench.send(QEvent::MouseButtonPress, start, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        const QPointF to = start + QPointF(step % 100, (step * 7) % 60);
        ++step;
        bench.send(QEvent::MouseMove, to, Qt::LeftButton);
    }
    bench.send(QEvent::MouseButtonRelease, start, Qt::NoButton);
}

void BM_RepaintWithTheTintCached(benchmark::State& state)
{
    MaskEditLayerBench bench;
    for (auto _ : state)
        bench.layer->repaint();
}

BENCHMARK(BM_LinearHandleMove)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_RadialCentreMove)->Unit(benchmark::kMillisecond)->Iterations(100);
BENCHMARK(BM_LinearHandleMoveWithoutRepaint)->Unit(benchmark::kMillisecond)->Iterations(100);
void BM_RepaintWithoutOverlay(benchmark::State& state)
{
    MaskEditLayerBench bench;
    bench.workspace.model().setMaskOverlayVisible(false);
    for (auto _ : state)
        bench.layer->repaint();
}

void BM_FittedCanvasRepaintAlone(benchmark::State& state)
{
    MaskEditLayerBench bench;
    bench.layer->hide();
    for (auto _ : state)
        bench.view->fittedCanvas().repaint();
}

void BM_SmallRepaint(benchmark::State& state)
{
    MaskEditLayerBench bench;
    bench.workspace.model().setMaskOverlayVisible(false);
    for (auto _ : state)
        bench.layer->repaint(QRect(300, 100, 200, 100));
}
BENCHMARK(BM_SmallRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintWithoutOverlay)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FittedCanvasRepaintAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintWithTheTintCached)->Unit(benchmark::kMillisecond);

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
