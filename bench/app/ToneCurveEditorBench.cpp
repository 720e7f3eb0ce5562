// A drag on the tone-curve graph: the editor over the model on the tests' fake services and
// manual scheduler (so no render runs), a 300-point graph on a screen of pixel ratio 2, the
// master curve at its 16 points and a comb-shaped histogram behind it. One iteration is 100
// pointer moves of an interior point as a drag makes them: each is one move of the point, one
// commit through the recipe binding and the model's update path, and one repaint of the graph.
// Reported: the main-thread time of one step. The goal is at most 4 ms per step.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMouseEvent>

#include "Brisane/engine/HistogramData.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/viewkit/ToneCurveEditor.h"
#include "app/viewkit/ToneCurveGraph.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "support/workspace/ModelTestBench.h"

namespace {

using namespace quessel;

constexpr int stepsPerIteration = 100;
constexpr int pointCount = brisane::ToneCurveSettings::maximumPointCount;

// Every fourth bin filled, with counts that vary: the layer's worst case of many edges.
brisane::HistogramData combHistogram()
{
    brisane::HistogramData data;
    data.sampleCount = 1'000'000;
    for (std::size_t bin = 0; bin < 256; bin += 4) {
        data.red[bin] = 1000 + std::int64_t(bin) * 7;
        data.green[bin] = 2000 - std::int64_t(bin) * 3;
        data.blue[bin] = 1500;
        data.luminance[bin] = 1800;
    }
    return data;
}

void send(QWidget& widget, QEvent::Type type, QPointF where, Qt::MouseButtons held)
{
    QMouseEvent event(type, where, widget.mapToGlobal(where), Qt::LeftButton, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

struct EditorBench {
    EditorBench()
    {
        WorkspaceModel& model = workspace.makeModel();
        frame = workspace.addFrame("/scans/frame.tif");
        model.selectFrames({frame});
        model.modifyJobs([](WorkspaceModel::FrameList& jobs) {
            std::vector<brisane::ToneCurvePoint> points;
            for (int k = 0; k < pointCount; ++k) {
                const double x = double(k) / (pointCount - 1);
                points.push_back({x, x * x});
            }
            jobs[0].recipe.toneCurve.setPoints(points, brisane::ToneCurveChannel::master);
        });
        workspace.scheduler.runUntilIdle();
        recipe = std::make_unique<RecipeBinding>(model);
        editor = std::make_unique<ToneCurveEditor>(model, frameToneCurveBinding(*recipe), combHistogram(),
                                                   ToneCurveEditScope::global(), false, preferences);
        editor->resize(300, 560);
        editor->show();
        QCoreApplication::processEvents();
    }

    test::ModelTestBench workspace;
    PreferencesStore preferences{std::nullopt};
    std::unique_ptr<RecipeBinding> recipe;
    brisane::Uuid frame;
    std::unique_ptr<ToneCurveEditor> editor;
};

void BM_ToneCurveDragStep(benchmark::State& state)
{
    EditorBench bench;
    ToneCurveGraph& graph = bench.editor->graph();
    const double s = graph.side();
    // The eighth point, at x = 7/15.
    const double x = 7.0 / (pointCount - 1);
    const QPointF start = graph.origin() + QPointF(s * x, s * (1 - x * x));
    send(graph, QEvent::MouseButtonPress, start, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        for (int i = 0; i < stepsPerIteration; ++i, ++step) {
            const double dy = 40.0 * std::sin(step * 0.1);  // up and down, within the graph
            send(graph, QEvent::MouseMove, start + QPointF(0, dy), Qt::LeftButton);
            graph.repaint();
        }
        state.PauseTiming();
        bench.workspace.scheduler.runUntilIdle();  // the fakes' renders and saves, not measured
        state.ResumeTiming();
    }
    send(graph, QEvent::MouseButtonRelease, start, Qt::NoButton);
    state.counters["per_step"] = benchmark::Counter(double(state.iterations() * stepsPerIteration),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["side_pt"] = s;
    state.counters["pixel_ratio"] = graph.devicePixelRatioF();
}
BENCHMARK(BM_ToneCurveDragStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The two halves of a step apart: the move and its commit without a repaint, and a repaint of
// the graph alone.
void BM_ToneCurveMoveOnly(benchmark::State& state)
{
    EditorBench bench;
    ToneCurveGraph& graph = bench.editor->graph();
    const double s = graph.side();
    const double x = 7.0 / (pointCount - 1);
    const QPointF start = graph.origin() + QPointF(s * x, s * (1 - x * x));
    send(graph, QEvent::MouseButtonPress, start, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        for (int i = 0; i < stepsPerIteration; ++i, ++step)
            send(graph, QEvent::MouseMove, start + QPointF(0, 40.0 * std::sin(step * 0.1)), Qt::LeftButton);
        state.PauseTiming();
        bench.workspace.scheduler.runUntilIdle();
        state.ResumeTiming();
    }
    send(graph, QEvent::MouseButtonRelease, start, Qt::NoButton);
    state.counters["per_step"] = benchmark::Counter(double(state.iterations() * stepsPerIteration),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ToneCurveMoveOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ToneCurveRepaintOnly(benchmark::State& state)
{
    EditorBench bench;
    ToneCurveGraph& graph = bench.editor->graph();
    for (auto _ : state) {
        for (int i = 0; i < stepsPerIteration; ++i)
            graph.repaint();
    }
    state.counters["per_step"] = benchmark::Counter(double(state.iterations() * stepsPerIteration),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ToneCurveRepaintOnly)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "2");
    QApplication application(argc, argv);
    QuesselStyle::installOn(application);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
