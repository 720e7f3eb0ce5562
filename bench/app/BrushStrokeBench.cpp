// The brush's live stroke while it grows: a 1600 × 1000 frame in a canvas that shows it at about
// that size, the selected layer's overlay shown as the red tint, the brush painting into a brush
// component, over the model on the tests' fake services. A stroke of 100, 1,000 or 5,000 points
// at radius 4, 24 or 60 is painted first (not measured); each iteration is then one more
// pointer move that records a point and the repaint it causes, on the main thread (goal ≤ 2 ms
// at every size: a move adds one segment to the stroke's layer, whatever its length, and places the
// ring's picture drawn once per size and feather).

#include <algorithm>
#include <cmath>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>
#include <opencv2/core.hpp>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/canvas/PreviewView.h"
#include "app/masking/BrushPaintingLayer.h"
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

struct BrushStrokeBench {
    explicit BrushStrokeBench(double radius)
    {
        WorkspaceModel& model = workspace.makeModel();
        frame = workspace.addFrame("/scans/frame.tif");
        model.setSelectedJobIDs({frame});
        model.setActiveJobID(frame);
        model.modifySourcePreviews([&](auto& images) { images[frame] = greyImage(1600, 1000, 90); });
        brisane::MaskLayer layer;
        layer.exposure = 0.4;
        layer.components = {brisane::MaskComponent(brisane::MaskKind::brush)};
        model.modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = {layer}; });
        view = std::make_unique<PreviewView>(model, makeCanvasToolLayers);
        view->resize(1640, 1040);
        view->show();
        model.selectMaskLayer(layer.id);
        model.activateBrushComponent(layer.id, layer.components[0].id);
        model.setMaskBrushRadius(radius);
        cv::Mat mask(1000, 1600, CV_8UC4, cv::Scalar(0, 0, 0, 255));
        mask.rowRange(0, 400).setTo(cv::Scalar(255, 255, 255, 255));
        model.setMaskOverlayImage(brisane::makeImage(mask, brisane::ColorSpace::sRGB()));
        for (CanvasToolLayer* each : view->toolLayers())
            if (auto* found = qobject_cast<MaskEditLayer*>(each))
                brush = &found->brushPaintingLayer();
        QCoreApplication::processEvents();
        image = brush && brush->isVisible() ? found(brush) : QRectF();
    }

    static QRectF found(BrushPaintingLayer* layer)
    {
        const brisane::Rect rect = layer->overlayInputs().rect;
        return {rect.x, rect.y, rect.width, rect.height};
    }

    void send(QEvent::Type type, QPointF position, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, position, brush->mapToGlobal(position),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(brush, &event);
    }

    // The n-th point of a zigzag over the image, `spacing` apart.
    QPointF pointAt(int n, double spacing) const
    {
        const double usable = image.width() - 40;
        const double along = n * spacing;
        const int row = int(along / usable);
        const double x = std::fmod(along, usable);
        return {image.left() + 20 + (row % 2 ? usable - x : x), image.top() + 20 + std::fmod(row * 9.0, image.height() - 40)};
    }

    test::ModelTestBench workspace;
    brisane::Uuid frame;
    std::unique_ptr<PreviewView> view;
    BrushPaintingLayer* brush = nullptr;
    QRectF image;
};

void BM_LiveStrokeMove(benchmark::State& state)
{
    const int points = int(state.range(0));
    const double radius = double(state.range(1));
    BrushStrokeBench bench(radius);
    if (!bench.brush || bench.image.isEmpty()) {
        state.SkipWithError("the brush layer is not shown");
        return;
    }
    const double spacing = std::max(0.5 * radius, 3.0) + 0.5;
    bench.send(QEvent::MouseButtonPress, bench.pointAt(0, spacing), Qt::LeftButton);
    for (int n = 1; n < points; ++n)
        bench.send(QEvent::MouseMove, bench.pointAt(n, spacing), Qt::LeftButton);
    QCoreApplication::processEvents();
    int n = points;
    for (auto _ : state) {
        bench.send(QEvent::MouseMove, bench.pointAt(n++, spacing), Qt::LeftButton);
        QCoreApplication::processEvents();  // the repaint of what the move changed
    }
    state.counters["recorded"] = double(bench.brush->capture().points().size());
    bench.send(QEvent::MouseButtonRelease, bench.pointAt(n, spacing), Qt::NoButton);
}

// The parts of a move: the event alone (the capture and the stroke layer's new segment), and the
// ring following the pointer without a stroke (placing the ring's picture and repainting what
// it left and covers).
void BM_LiveStrokeMoveWithoutRepaint(benchmark::State& state)
{
    BrushStrokeBench bench(60);
    const double spacing = 30.5;
    bench.send(QEvent::MouseButtonPress, bench.pointAt(0, spacing), Qt::LeftButton);
    int n = 1;
    for (auto _ : state)
        bench.send(QEvent::MouseMove, bench.pointAt(n++, spacing), Qt::LeftButton);
    bench.send(QEvent::MouseButtonRelease, bench.pointAt(n, spacing), Qt::NoButton);
}

void BM_RingMoveWithoutStroke(benchmark::State& state)
{
    BrushStrokeBench bench(60);
    int n = 1;
    for (auto _ : state) {
        bench.send(QEvent::MouseMove, bench.pointAt(n++, 30.5), Qt::NoButton);
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_RingMoveWithoutStroke)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_LiveStrokeMoveWithoutRepaint)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_LiveStrokeMove)
    ->ArgsProduct({{100, 1000, 5000}, {4, 24, 60}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(200);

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
