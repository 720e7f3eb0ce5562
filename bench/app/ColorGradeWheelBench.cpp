// The colour grade wheels while dragged, on a 2× screen (the offscreen platform at scale 2).
//
// BM_ColorGradeWheelMove: the inspector over the model on the tests' fake services and manual
// scheduler (no render runs), a colour negative with COLOR GRADING open and the Highlights
// wheel focused at 294 points (extra large text). One move is what a pointer move does: the
// disc writes hue and amount through the section's wheel writer and the inspector's recipe
// binding, the inspector refreshes its sections in place, and the wheel repaints where its
// marker was and is. Reported: the main-thread time of one move. The goal is at most 1 ms.
//
// BM_ColorGradeWheelPaint and BM_ColorGradeRingDraw: a paint of the whole disc with its ring
// kept (the marker drawn over it), and the ring drawn anew, as it is once per diameter and
// pixel ratio.

#include <benchmark/benchmark.h>

#include <cmath>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "app/viewkit/ColorGradeWheel.h"
#include "app/viewkit/ColorGradeWheelDisc.h"
#include "app/viewkit/ColorGradingControls.h"
#include "app/inspector/ColorGradingSection.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "support/workspace/ModelTestBench.h"

namespace {

using namespace quessel;

constexpr int movesPerIteration = 100;

struct WheelBench {
    WheelBench()
    {
        QuesselStyle::ofApplication()->setTextSize(TextSizeStep::extraLarge);
        WorkspaceModel& model = workspace.makeModel();
        for (int frame = 0; frame < 50; ++frame)
            frames.push_back(workspace.addFrame("/scans/frame-" + std::to_string(frame) + ".tif"));
        model.selectFrames({frames[25]});
        brisane::NegativeConversionRecipe recipe = model.activeJob()->recipe;
        recipe.filmType = brisane::FilmType::colorNegative;
        model.updateActiveRecipe(recipe, true);
        view = std::make_unique<InspectorView>(model, settings, makeMaskingPanel);
        view->resize(420, 1400);
        view->show();
        ColorGradingSection& section = *view->colorGradingSection();
        if (!section.isExpanded())
            section.toggle();
        section.controls().setGradingFocus(ColorGradingFocus::highlights);
        QCoreApplication::processEvents();
        workspace.scheduler.runUntilIdle();
    }

    ColorGradeWheelDisc& disc() const
    {
        return view->colorGradingSection()->controls().wheel(ColorGradeWheelChannel::highlights).disc();
    }

    test::ModelTestBench workspace;
    PreferencesStore preferences{std::nullopt};
    SecurityScopedBookmarks bookmarks;
    AppSettings settings{preferences, bookmarks, workspace.runtime};
    std::vector<brisane::Uuid> frames;
    std::unique_ptr<InspectorView> view;
};

void send(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void BM_ColorGradeWheelMove(benchmark::State& state)
{
    WheelBench bench;
    ColorGradeWheelDisc& disc = bench.disc();
    const double centre = disc.diameter() / 2;
    const double radius = centre - 7;
    double angle = 0;
    send(disc, QEvent::MouseButtonPress, {centre, centre}, Qt::LeftButton);
    for (auto _ : state) {
        for (int move = 0; move < movesPerIteration; ++move) {
            angle += 0.05;
            const double r = radius * (0.3 + 0.6 * std::abs(std::sin(angle * 3)));
            send(disc, QEvent::MouseMove, {centre + r * std::cos(angle), centre - r * std::sin(angle)}, Qt::LeftButton);
            QCoreApplication::processEvents();  // the repaint the move asked for
        }
        state.PauseTiming();
        bench.workspace.scheduler.runUntilIdle();  // the fakes' renders and saves, not measured
        state.ResumeTiming();
    }
    send(disc, QEvent::MouseButtonRelease, {centre, centre}, Qt::NoButton);
    state.counters["per_move"] = benchmark::Counter(double(state.iterations() * movesPerIteration),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["pixel_ratio"] = disc.devicePixelRatioF();
    state.counters["diameter"] = disc.diameter();
}
BENCHMARK(BM_ColorGradeWheelMove)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ColorGradeWheelPaint(benchmark::State& state)
{
    WheelBench bench;
    ColorGradeWheelDisc& disc = bench.disc();
    for (auto _ : state)
        disc.repaint();
}
BENCHMARK(BM_ColorGradeWheelPaint)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_ColorGradeRingDraw(benchmark::State& state)
{
    WheelBench bench;
    const double diameter = bench.disc().diameter();
    const double ratio = bench.disc().devicePixelRatioF();
    for (auto _ : state) {
        ColorGradeRingLayer ring;
        benchmark::DoNotOptimize(ring.image(diameter, ratio).constBits());
    }
}
BENCHMARK(BM_ColorGradeRingDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);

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
