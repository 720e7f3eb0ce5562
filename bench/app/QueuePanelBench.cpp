// The queue column's paint path: the real QueueView offscreen, 320 × 900, over the model on the
// tests' fake services with 1,000 frames and 256-pixel thumbnails. A warm page repaint after a
// sweep (goal ≤ 8 ms) at small and extra-large text, with the number of pictures scaled during the
// first and the second sweep; and export progress ticks among 1,000 rows and among 10, paired
// (goal: the long queue costs at most 1.5 × the short one).

#include <benchmark/benchmark.h>

#include <chrono>

#include <QApplication>
#include <QScrollBar>
#include <opencv2/core.hpp>

#include "Brisane/platform/ImageMat.h"
#include "app/queue/QueueListView.h"
#include "app/queue/QueueRowDelegate.h"
#include "app/queue/QueueView.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "support/workspace/ModelTestBench.h"

namespace {

using namespace quessel;

struct QueueBench {
    explicit QueueBench(int frames, TextSizeStep size)
    {
        WorkspaceModel& model = workspace.makeModel();
        settings.setTextSize(size);
        for (int index = 0; index < frames; ++index) {
            const brisane::Uuid id = workspace.addFrame("/scans/frame-" + std::to_string(index) + ".tif");
            ids.push_back(id);
            const brisane::Image picture = brisane::makeImage(
                cv::Mat(192, 256, CV_8UC4, cv::Scalar(index % 255, 120, 60, 255)), brisane::ColorSpace::sRGB());
            model.modifyThumbnails([&](auto& images) { images[id] = picture; });
        }
        view = std::make_unique<QueueView>(model, settings);
        view->resize(320, 900);
        view->show();
        QCoreApplication::processEvents();
    }

    // Every page of the list, top to bottom, painted once.
    void sweep()
    {
        QScrollBar* bar = view->list().verticalScrollBar();
        for (int value = 0; value <= bar->maximum(); value += view->list().viewport()->height()) {
            bar->setValue(value);
            view->list().viewport()->repaint();
        }
        bar->setValue(0);
    }

    test::ModelTestBench workspace;
    PreferencesStore preferences{std::nullopt};
    SecurityScopedBookmarks bookmarks;
    AppSettings settings{preferences, bookmarks, workspace.runtime};
    std::vector<brisane::Uuid> ids;
    std::unique_ptr<QueueView> view;
};

void warmPage(benchmark::State& state, TextSizeStep size)
{
    QueueBench bench(1000, size);
    bench.sweep();
    const auto firstSweep = bench.view->rowDelegate().pixmaps().scaleCount();
    bench.sweep();
    const auto secondSweep = bench.view->rowDelegate().pixmaps().scaleCount() - firstSweep;
    for (auto _ : state)
        bench.view->list().viewport()->repaint();
    state.counters["scaled_first_sweep"] = double(firstSweep);
    state.counters["scaled_second_sweep"] = double(secondSweep);
}

void BM_WarmPageSmall(benchmark::State& state) { warmPage(state, TextSizeStep::small); }
void BM_WarmPageExtraLarge(benchmark::State& state) { warmPage(state, TextSizeStep::extraLarge); }

// One export progress tick as the program runs it: the model's change, then the event loop paints
// what the view marked dirty (the changed row only).
double progressTick(QueueBench& bench, double& progress)
{
    progress = progress >= 0.99 ? 0 : progress + 0.01;
    const auto started = std::chrono::steady_clock::now();
    bench.workspace.model().modifyJobs([&](auto& jobs) {
        jobs[0].exportState = brisane::ConversionExportState::exporting(brisane::ExportStage::rendering, progress);
    });
    QCoreApplication::processEvents();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
}

// Paired and alternating: a tick among 1,000 rows, then one among 10, so load on the machine falls
// on both alike.
void BM_ProgressTickAmong1000And10(benchmark::State& state)
{
    QueueBench thousand(1000, TextSizeStep::small), ten(10, TextSizeStep::small);
    double progressThousand = 0, progressTen = 0, totalThousand = 0, totalTen = 0;
    for (auto _ : state) {
        totalThousand += progressTick(thousand, progressThousand);
        totalTen += progressTick(ten, progressTen);
    }
    const double ticks = double(state.iterations());
    state.counters["among1000_ms"] = totalThousand / ticks;
    state.counters["among10_ms"] = totalTen / ticks;
    state.counters["ratio"] = totalThousand / totalTen;
}

BENCHMARK(BM_WarmPageSmall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WarmPageExtraLarge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProgressTickAmong1000And10)->Unit(benchmark::kMillisecond);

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
