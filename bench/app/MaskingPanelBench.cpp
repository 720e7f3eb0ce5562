// The masking panel's in-place update: the panel over the model on the tests' fake services
// (renders requested, never run) with the mask tool active, two frames of 10 mask layers of 5
// components each. One iteration is one change: the other frame becomes the active one, or the
// next layer of the frame is selected; the panel follows in place (rows kept by entry id) and
// lays itself out. Goal: ≤ 8 ms main-thread time per change.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/masking/MaskingSection.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "support/workspace/ModelTestBench.h"

namespace {

using namespace quessel;

std::vector<brisane::MaskLayer> tenLayers()
{
    const brisane::MaskKind kinds[] = {brisane::MaskKind::linearGradient, brisane::MaskKind::radialGradient,
                                       brisane::MaskKind::brush, brisane::MaskKind::luminanceRange,
                                       brisane::MaskKind::subject};
    std::vector<brisane::MaskLayer> layers;
    for (int index = 0; index < 10; ++index) {
        brisane::MaskLayer layer("Mask " + std::to_string(index + 1));
        layer.exposure = 0.2;
        for (brisane::MaskKind kind : kinds)
            layer.components.emplace_back(kind);
        layers.push_back(layer);
    }
    return layers;
}

struct PanelBench {
    PanelBench()
    {
        WorkspaceModel& model = workspace.makeModel();
        for (int index = 0; index < 2; ++index)
            frames.push_back(workspace.addFrame("/scans/frame" + std::to_string(index) + ".tif"));
        model.modifyJobs([&](auto& jobs) {
            for (auto& job : jobs)
                job.recipe.maskLayers = tenLayers();
        });
        model.setSelectedJobIDs({frames[0]});
        model.setActiveJobID(frames[0]);
        model.setActiveTool(WorkspaceModel::Tool::mask);
        panel = std::make_unique<MaskingSection>(model, 1.15);
        panel->resize(320, 900);
        panel->show();
        QCoreApplication::processEvents();
    }

    test::ModelTestBench workspace;
    std::vector<brisane::Uuid> frames;
    std::unique_ptr<MaskingSection> panel;
};

void BM_SwitchFrames(benchmark::State& state)
{
    PanelBench bench;
    WorkspaceModel& model = bench.workspace.model();
    int turn = 0;
    for (auto _ : state) {
        const brisane::Uuid& frame = bench.frames[std::size_t(++turn % 2)];
        model.setSelectedJobIDs({frame});
        model.setActiveJobID(frame);
        QCoreApplication::processEvents();
    }
}

// The same switch without the panel: what the model's own frame change costs.
void BM_SwitchFramesWithoutPanel(benchmark::State& state)
{
    PanelBench bench;
    bench.panel.reset();
    WorkspaceModel& model = bench.workspace.model();
    int turn = 0;
    for (auto _ : state) {
        const brisane::Uuid& frame = bench.frames[std::size_t(++turn % 2)];
        model.setSelectedJobIDs({frame});
        model.setActiveJobID(frame);
        QCoreApplication::processEvents();
    }
}

void BM_SelectEachLayer(benchmark::State& state)
{
    PanelBench bench;
    WorkspaceModel& model = bench.workspace.model();
    std::size_t next = 0;
    for (auto _ : state) {
        const auto& layers = model.activeJob()->recipe.maskLayers;
        model.selectMaskLayer(layers[next++ % layers.size()].id);
        QCoreApplication::processEvents();
    }
}

BENCHMARK(BM_SwitchFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SwitchFramesWithoutPanel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectEachLayer)->Unit(benchmark::kMillisecond);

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
