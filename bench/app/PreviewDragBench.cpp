// A slider drag on the preview: the application's model over the real loader and engine, on the
// Qt event loop. A decoded negative; a slider stream opened, the exposure changed through the
// active-recipe update path every 16 ms for 2 s, the stream closed. Reported: the time from the
// last edit to the publication of a preview of that recipe and to its full-resolution preview,
// the passes run and their mean time.
// Also the peak resident memory while switching among five 24 MP frames.
//
// Goals on 8 cores: at most 100 ms from the last edit for 24 MP, 50 ms for 2 MP.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <opencv2/core.hpp>

#include "Brisane/io/PositiveExportService.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/QtScheduler.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/rendering/InteractionPreview.h"
#include "app/workspace/services/ApplicationModel.h"
#include "app/workspace/services/LoggingModelHost.h"
#include "bench/app/SyntheticNegativeFile.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quessel::WorkspaceModel;

// The event loop sleeps between events, as the application's does: polling it in a loop kept one
// of the processors the renders measured here busy.
template <typename Condition>
bool pumpUntil(Condition condition, std::chrono::milliseconds limit = 120s)
{
    const Clock::time_point end = Clock::now() + limit;
    QTimer limitCheck;  // wakes the loop to look at the clock
    limitCheck.start(10);
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void pumpFor(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

long peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// The application's model in a throwaway home, with frames of negatives of the given size.
class DragBench {
public:
    DragBench(int width, int height, int frameCount)
        : throwaway_(home_.path())
    {
        for (int frame = 0; frame < frameCount; ++frame) {
            const std::filesystem::path file = scans_ / ("negative-" + std::to_string(frame) + ".tif");
            quessel::bench::writeSyntheticNegative(file, width, height);
            files_.push_back(file);
        }
        services_ = quessel::SharedServices::open(quessel::ApplicationLocations::standard());
        model_ = quessel::makeApplicationModel(runtime_, services_, std::make_shared<quessel::LoggingModelHost>());
        pumpUntil([&] { return model_->healModelLoadFinished() && model_->denoiseModelLoadFinished(); });
        for (const std::filesystem::path& file : files_) {
            brisane::NegativeConversionJob job(file);
            frames_.push_back(job.id());
            model_->modifyJobs([&](auto& jobs) { jobs.push_back(job); });
        }
        QObject::connect(&model_->notifier(), &quessel::WorkspaceModelNotifier::propertyChanged,
                         [this](quessel::WorkspaceProperty property) {
                             if (property != quessel::WorkspaceProperty::isRendering)
                                 return;
                             if (model_->isRendering()) {
                                 passStart_ = Clock::now();
                             } else {
                                 ++passes_;
                                 passTime_ += Clock::now() - passStart_;
                             }
                         });
    }

    WorkspaceModel& model() { return *model_; }
    const std::vector<brisane::Uuid>& frames() const { return frames_; }

    // Selects the frame and waits for its preview.
    bool show(const brisane::Uuid& frame)
    {
        model_->selectFrames({frame});
        return pumpUntil([&] { return isPublished(frame) && !model_->renderInFlight(); });
    }

    bool isPublished(const brisane::Uuid& frame)
    {
        const auto& published = model_->lastPublishedRender();
        return published && published->jobID == frame && published->recipe == model_->job(frame)->recipe
            && model_->renderedPreviews().contains(frame);
    }

    void resetPasses()
    {
        passes_ = 0;
        passTime_ = {};
    }
    int passes() const { return passes_; }
    double meanPassMilliseconds() const
    {
        return passes_ ? std::chrono::duration<double, std::milli>(passTime_).count() / passes_ : 0;
    }

private:
    quessel::test::TemporaryDirectory home_;
    quessel::test::TemporaryDirectory scans_;
    quessel::test::ThrowawayHome throwaway_;
    quessel::QtScheduler scheduler_;
    quessel::TaskRuntime runtime_{scheduler_};
    quessel::SharedServices services_;
    std::unique_ptr<WorkspaceModel> model_;
    std::vector<std::filesystem::path> files_;
    std::vector<brisane::Uuid> frames_;
    int passes_ = 0;
    Clock::time_point passStart_;
    Clock::duration passTime_{};
};

void exposureDrag(benchmark::State& state, int width, int height)
{
    DragBench bench(width, height, 1);
    WorkspaceModel& model = bench.model();
    const brisane::Uuid frame = bench.frames().front();
    if (!bench.show(frame)) {
        state.SkipWithError("the first preview never came");
        return;
    }
    for (auto _ : state) {
        bench.resetPasses();
        model.setSliderStreamActive(true);
        const Clock::time_point dragEnd = Clock::now() + 2s;
        Clock::time_point lastEdit;
        while (Clock::now() < dragEnd) {
            brisane::NegativeConversionRecipe recipe = model.activeJob()->recipe;
            recipe.exposure = std::fmod(recipe.exposure + 0.01, 1.0);
            lastEdit = Clock::now();
            model.updateActiveRecipe(recipe, true);
            pumpFor(16ms);
        }
        model.setSliderStreamActive(false);
        if (!pumpUntil([&] { return bench.isPublished(frame); })) {
            state.SkipWithError("the last edit was never published");
            return;
        }
        const double lastEditToPreview = std::chrono::duration<double, std::milli>(Clock::now() - lastEdit).count();
        state.SetIterationTime(lastEditToPreview / 1000);
        state.counters["lastEditToPreview_ms"] = lastEditToPreview;
        // Frames wider than the proxy show the drag from the proxy; the full-resolution preview
        // follows the drag's end.
        pumpUntil([&] { return bench.isPublished(frame) && !quessel::showsInteractionPreview(model, frame); });
        state.counters["lastEditToFullPreview_ms"] =
            std::chrono::duration<double, std::milli>(Clock::now() - lastEdit).count();
        pumpUntil([&] { return !model.renderInFlight(); });
        state.counters["passes"] = bench.passes();
        state.counters["meanPass_ms"] = bench.meanPassMilliseconds();
    }
}

void BM_ExposureDrag24MP(benchmark::State& state)
{
    exposureDrag(state, 6000, 4000);
}
BENCHMARK(BM_ExposureDrag24MP)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ExposureDrag2MP(benchmark::State& state)
{
    exposureDrag(state, 1732, 1155);
}
BENCHMARK(BM_ExposureDrag2MP)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Peak resident memory while the user switches among five 24 MP frames, twice round.
void BM_SwitchAmongFive24MPFrames(benchmark::State& state)
{
    DragBench bench(6000, 4000, 5);
    for (auto _ : state) {
        for (int round = 0; round < 2; ++round)
            for (const brisane::Uuid& frame : bench.frames())
                if (!bench.show(frame)) {
                    state.SkipWithError("a preview never came");
                    return;
                }
    }
    state.counters["peakResident_MiB"] = double(peakResidentKiB()) / 1024;
    state.counters["framesHeld"] = double(bench.model().previewLRU().size());
}
BENCHMARK(BM_SwitchAmongFive24MPFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
