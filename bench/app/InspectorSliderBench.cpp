// A slider drag through the inspector: the inspector column with every section open for a
// colour negative (Conversion, Tone, Colour, Presence, Export), over the model on the tests'
// fake services and manual scheduler, so no render runs. One iteration is 100 steps of the
// Exposure slider as a drag makes them: each commits through the inspector's recipe binding
// and the model's update path, and the inspector refreshes every visible section in place.
// Reported: the main-thread time of one step. The goal is under 2 ms per step, so a drag at
// the pointer's rate never waits on the interface.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "app/viewkit/CollapsibleSection.h"
#include "app/inspector/InspectorView.h"
#include "app/inspector/SliderSection.h"
#include "app/viewkit/TrackSlider.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "support/workspace/ModelTestBench.h"

namespace {

using namespace quessel;

constexpr int stepsPerIteration = 100;

struct InspectorBench {
    InspectorBench()
    {
        WorkspaceModel& model = workspace.makeModel();
        for (int frame = 0; frame < 50; ++frame)
            frames.push_back(workspace.addFrame("/scans/frame-" + std::to_string(frame) + ".tif"));
        model.selectFrames({frames[25]});
        brisane::NegativeConversionRecipe recipe = model.activeJob()->recipe;
        recipe.filmType = brisane::FilmType::colorNegative;
        model.updateActiveRecipe(recipe, true);
        view = std::make_unique<InspectorView>(model, settings, makeMaskingPanel);
        view->resize(340, 3000);
        view->show();
        for (CollapsibleSection* section : {view->conversionFrame(), view->exportFrame()})
            if (!section->isExpanded())
                section->toggle();
        for (SliderSection* section : {view->toneSection(), view->colorSection(), view->presenceSection()})
            if (!section->isExpanded())
                section->toggle();
        QCoreApplication::processEvents();
        workspace.scheduler.runUntilIdle();
    }

    test::ModelTestBench workspace;
    PreferencesStore preferences{std::nullopt};
    SecurityScopedBookmarks bookmarks;
    AppSettings settings{preferences, bookmarks, workspace.runtime};
    std::vector<brisane::Uuid> frames;
    std::unique_ptr<InspectorView> view;
};

void BM_InspectorSliderStep(benchmark::State& state)
{
    InspectorBench bench;
    WorkspaceModel& model = bench.workspace.model();
    TrackSlider& exposure = bench.view->toneSection()->row("Exposure")->slider();
    double value = 0;
    for (auto _ : state) {
        model.setSliderStreamActive(true);
        for (int step = 0; step < stepsPerIteration; ++step) {
            value = value >= 3.9 ? -3.9 : value + 0.013;
            exposure.onValueChosen(value);
        }
        model.setSliderStreamActive(false);
        state.PauseTiming();
        bench.workspace.scheduler.runUntilIdle();  // the fakes' renders and saves, not measured
        state.ResumeTiming();
    }
    // Seconds per step (the time of an iteration divided by its steps).
    state.counters["per_step"] = benchmark::Counter(double(state.iterations() * stepsPerIteration),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InspectorSliderStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QuesselStyle::installOn(application);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
