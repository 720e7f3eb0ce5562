// An Exposure drag in the selected mask layer's adjustments: the main window's inspector in the
// mask tool over the model on the tests' fake services and manual scheduler (no render runs),
// a colour negative with ten mask layers, the fifth selected and its TONE group open. One
// iteration is 100 steps of the layer's Exposure slider as a drag makes them: each is one
// layer write through the recipe's update path, and the masking panel and the adjustments
// refresh in place. Reported: the main-thread time of one step (goal: under 2 ms).

#include <benchmark/benchmark.h>

#include <QApplication>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/viewkit/CollapsibleSection.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/TrackSlider.h"
#include "app/masking/MaskAdjustmentsPanel.h"
#include "app/masking/MaskingSection.h"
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

struct MaskAdjustmentsBench {
    MaskAdjustmentsBench()
    {
        WorkspaceModel& model = workspace.makeModel();
        const brisane::Uuid frame = workspace.addFrame("/scans/frame.tif");
        std::vector<brisane::MaskLayer> layers;
        for (int index = 0; index < 10; ++index) {
            brisane::MaskLayer layer("Layer " + std::to_string(index + 1));
            layer.components = {brisane::MaskComponent(brisane::MaskKind::radialGradient)};
            layer.exposure = 0.1 * index;
            layers.push_back(std::move(layer));
        }
        selected = layers[4].id;
        model.modifyJobs([&](auto& jobs) {
            jobs[0].recipe.filmType = brisane::FilmType::colorNegative;
            jobs[0].recipe.maskLayers = layers;
        });
        model.selectFrames({frame});
        view = std::make_unique<InspectorView>(model, settings, makeMaskingPanel);
        view->resize(340, 3000);
        view->show();
        model.setActiveTool(WorkspaceModel::Tool::mask);
        model.selectMaskLayer(selected);
        QCoreApplication::processEvents();
        workspace.scheduler.runUntilIdle();
        MaskAdjustmentsPanel* panel = view->maskingSection()->adjustmentsPanel();
        panel->group(MaskAdjustmentGroup::tone).toggle();
        exposure = &panel->row("Exposure")->slider();
        model.setMaskOverlayVisible(false);
    }

    test::ModelTestBench workspace;
    PreferencesStore preferences{std::nullopt};
    SecurityScopedBookmarks bookmarks;
    AppSettings settings{preferences, bookmarks, workspace.runtime};
    brisane::Uuid selected;
    std::unique_ptr<InspectorView> view;
    TrackSlider* exposure = nullptr;
};

void BM_MaskExposureDragStep(benchmark::State& state)
{
    MaskAdjustmentsBench bench;
    WorkspaceModel& model = bench.workspace.model();
    double value = 0;
    for (auto _ : state) {
        model.setSliderStreamActive(true);
        for (int step = 0; step < stepsPerIteration; ++step) {
            value = value >= 3.9 ? -3.9 : value + 0.013;
            bench.exposure->onValueChosen(value);
        }
        model.setSliderStreamActive(false);
        state.PauseTiming();
        bench.workspace.scheduler.runUntilIdle();  // the fakes' renders and saves, not measured
        state.ResumeTiming();
    }
    state.counters["per_step"] = benchmark::Counter(double(state.iterations() * stepsPerIteration),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MaskExposureDragStep)->Unit(benchmark::kMillisecond)->MinTime(2.0);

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
