// Batch export through the application's model: the real loader, engine and writers on the Qt
// event loop, frames of 16-bit TIFF negatives exported by startBatchExport. Reported: the time
// per frame (compare with bench/tools/quessel_convert on one of the same files), and the
// resident memory when each frame was written, to show that a batch releases each frame's
// images before the next (the peak stays flat as the batch grows).
//
// Goals: 8 frames of 6000 × 4000 to 16-bit TIFF and to JPEG at a 3000-pixel long edge, each
// within 15 % of quessel_convert's time per file; flat peak memory over a 20-frame batch.
// On a shared machine set QUESSEL_EXPORT_BENCH_FRAMES (and _WIDTH, _HEIGHT) to something small;
// QUESSEL_EXPORT_BENCH_KEEP_NEGATIVE=PATH keeps a copy of the negative for quessel_convert.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QCoreApplication>
#include <QObject>
#include <opencv2/core.hpp>

#include "Brisane/io/PositiveExportService.h"
#include "Brisane/model/ConversionExportState.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/QtScheduler.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/CustomExportOptions.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportNamingTemplate.h"
#include "app/workspace/services/ApplicationModel.h"
#include "app/workspace/services/LoggingModelHost.h"
#include "bench/app/SyntheticNegativeFile.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/TestPaths.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quessel::WorkspaceModel;
using Format = quessel::CustomExportOptions::Format;

int setting(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    return text ? std::max(1, std::atoi(text)) : fallback;
}

long residentKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return 0;
}

template <typename Condition>
bool pumpUntil(Condition condition, std::chrono::milliseconds limit)
{
    const Clock::time_point end = Clock::now() + limit;
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The application's model in a throwaway home with `count` frames; the negatives are copies of
// one file (hard links), so that making them costs the set-up little.
class ExportBench {
public:
    ExportBench(int width, int height, int count)
        : throwaway_(home_.path())
    {
        const std::filesystem::path first = scans_ / "negative-0.tif";
        quessel::bench::writeSyntheticNegative(first, width, height);
        // A copy to time quessel_convert on the same file.
        if (const char* keep = std::getenv("QUESSEL_EXPORT_BENCH_KEEP_NEGATIVE"))
            std::filesystem::copy_file(first, keep, std::filesystem::copy_options::overwrite_existing);
        for (int frame = 0; frame < count; ++frame) {
            const std::filesystem::path file = scans_ / ("negative-" + std::to_string(frame) + ".tif");
            if (frame > 0)
                std::filesystem::create_hard_link(first, file);
            brisane::NegativeConversionJob job(file);
            frames_.push_back(job.id());
            jobs_.push_back(std::move(job));
        }
        services_ = quessel::SharedServices::open(quessel::ApplicationLocations::standard());
        model_ = quessel::makeApplicationModel(runtime_, services_, std::make_shared<quessel::LoggingModelHost>());
        pumpUntil([&] { return model_->healModelLoadFinished() && model_->denoiseModelLoadFinished(); }, 60s);
        model_->modifyJobs([&](auto& jobs) { jobs = jobs_; });
        QObject::connect(&model_->notifier(), &quessel::WorkspaceModelNotifier::propertyChanged,
                         [this](quessel::WorkspaceProperty property) {
                             if (property == quessel::WorkspaceProperty::jobs)
                                 noteWrittenFrames();
                         });
    }

    // Exports every frame into a fresh folder; false when the batch did not finish in time.
    bool exportAll(Format format, std::optional<std::int64_t> longEdge)
    {
        const std::filesystem::path folder = out_ / std::to_string(++batches_);
        std::filesystem::create_directories(folder);
        quessel::CustomExportOptions options;
        options.format = format;
        options.maxLongEdge = longEdge;
        written_ = 0;
        residentAtWrite_.clear();
        model_->startBatchExport(frames_, options, quessel::ExportNamingTemplate(), folder);
        return pumpUntil([&] { return !model_->isExportInProgress(); }, 3600s) && !model_->exportErrorMessage();
    }

    const std::vector<long>& residentAtWrite() const { return residentAtWrite_; }
    std::size_t frameCount() const { return frames_.size(); }

private:
    void noteWrittenFrames()
    {
        int written = 0;
        for (const auto& job : model_->jobs())
            written += job.exportState.is<brisane::ConversionExportState::Exported>() ? 1 : 0;
        if (written > written_)
            residentAtWrite_.push_back(residentKiB("VmRSS:"));
        written_ = written;
    }

    quessel::test::TemporaryDirectory home_;
    quessel::test::TemporaryDirectory scans_;
    quessel::test::TemporaryDirectory out_;
    quessel::test::ThrowawayHome throwaway_;
    quessel::QtScheduler scheduler_;
    quessel::TaskRuntime runtime_{scheduler_};
    quessel::SharedServices services_;
    std::unique_ptr<WorkspaceModel> model_;
    std::vector<brisane::NegativeConversionJob> jobs_;
    std::vector<brisane::Uuid> frames_;
    int batches_ = 0;
    int written_ = 0;
    std::vector<long> residentAtWrite_;
};

void exportBatch(benchmark::State& state, Format format, std::optional<std::int64_t> longEdge, int defaultFrames)
{
    const int frames = setting("QUESSEL_EXPORT_BENCH_FRAMES", defaultFrames);
    ExportBench bench(setting("QUESSEL_EXPORT_BENCH_WIDTH", 6000), setting("QUESSEL_EXPORT_BENCH_HEIGHT", 4000), frames);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!bench.exportAll(format, longEdge)) {
            state.SkipWithError("the batch failed or did not finish");
            return;
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["perFrame_ms"] = seconds * 1000 / frames;
    }
    const std::vector<long>& resident = bench.residentAtWrite();
    if (!resident.empty()) {
        state.counters["residentAfterFirst_MiB"] = double(resident.front()) / 1024;
        state.counters["residentAfterLast_MiB"] = double(resident.back()) / 1024;
    }
    state.counters["peakResident_MiB"] = double(residentKiB("VmHWM:")) / 1024;
    state.counters["frames"] = frames;
}

void BM_ExportBatchTIFF16At3000(benchmark::State& state)
{
    exportBatch(state, Format::tiff16, 3000, 8);
}
BENCHMARK(BM_ExportBatchTIFF16At3000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ExportBatchJPEGAt3000(benchmark::State& state)
{
    exportBatch(state, Format::jpeg, 3000, 8);
}
BENCHMARK(BM_ExportBatchJPEGAt3000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Peak memory over a longer batch: the resident size after the last frame against the first.
void BM_ExportBatchMemoryOverTwentyFrames(benchmark::State& state)
{
    exportBatch(state, Format::tiff16, 3000, 20);
}
BENCHMARK(BM_ExportBatchMemoryOverTwentyFrames)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
