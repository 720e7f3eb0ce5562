// Batch export through the application's model: the real loader, engine and writers on the Qt
// event loop, frames of 16-bit TIFF negatives exported by startBatchExport. Reported: the time
// per frame (compare with bench/tools/quessel_convert on one of the same files), and the
// resident memory when each frame was written, to show that a batch releases each frame's
// images before the next (the peak stays flat as the batch grows).
//
// Goals: 8 frames of 6000 × 4000 to 16-bit TIFF and to JPEG at a 3000-pixel long edge, each
// within 15 % of quessel_convert's time per file; flat peak memory over a 20-frame batch. The
// mask preparation of a frame with a subject layer is measured on its own, with detectors that
// cost nothing.
// On a shared machine set QUESSEL_EXPORT_BENCH_FRAMES (and _WIDTH, _HEIGHT) to something small;
// QUESSEL_EXPORT_BENCH_KEEP_NEGATIVE=PATH keeps a copy of the negative for quessel_convert.
//
// The retouched batch: every frame with 50 donor spots, denoise and sharpening, through the test
// suite's identity model in place of both retouching models. Its counters:
// - each step's median time per frame (from the export's timing lines to the microsecond, in
//   seconds, the first frame left out), and the same library calls made alone on the first
//   frame, median of three to five rounds: retouchingInExport_s against retouchingCallsAlone_s
//   gives orchestration_pct (goal ≤ 5 %);
// - the same calls timed inside the export where they run (inCall.*): aroundCalls_pct is what
//   the export adds around its calls, callsInExportOverAlone_pct how much slower the calls
//   themselves are inside the export than alone;
// - memory: the peak resident size over the batch and in its first and last frame (the set-up's
//   peak apart), and per phase of a frame (reading, retouching, render and write) the most
//   full-size matrices of the library alive at once (fullSizeAtOnce.*, the decoded frame
//   included) and the peak resident size over the start in full-size frames (framesOverStart.*);
// - processor time and page faults per frame, which a loaded machine disturbs less than the
//   wall-clock time; the heap's free memory after the first and the last frame
//   (heapFreeAfter*, QUESSEL_EXPORT_BENCH_HEAP_TRACE for a line per frame).
// A 20-frame run shows whether the peak stays flat. The active frame exported right after its
// preview finished every retouching stage is set against the same frame without retouching.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>
#include <opencv2/core.hpp>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "Brisane/io/PositiveExportService.h"
#include "Brisane/io/CancellationToken.h"
#include "Brisane/io/DecodePriority.h"
#include "Brisane/model/ConversionExportState.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/engine/pipeline/PixelMemory.h"
#include "Brisane/platform/ColorSpace.h"
#include "Brisane/platform/ImageMat.h"
#include "Brisane/platform/LargeMat.h"
#include "Brisane/platform/Logging.h"
#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/HealCompositor.h"
#include "app/platform/QtScheduler.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/CustomExportOptions.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/scene/SceneAnalysisRun.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/export/ExportMaskPreparation.h"
#include "app/workspace/export/ExportNamingTemplate.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/ports/ImageLoaderPort.h"
#include "app/workspace/ports/RetouchingPort.h"
#include "app/workspace/ports/SegmentationPort.h"
#include "app/workspace/services/ApplicationModel.h"
#include "app/workspace/services/LibrarySegmentation.h"
#include "app/workspace/services/LibraryServices.h"
#include "app/workspace/services/LoggingModelHost.h"
#include "bench/app/SyntheticNegativeFile.h"
#include "support/workspace/LibraryEngineModel.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/app/workspace/export/TaskOutcome.h"
#include "tests/support/TestPaths.h"
#include "bench/ProcessorTime.h"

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

// Runs the event loop until `condition` holds, waiting for events as the program's own loop does:
// a loop that polls without waiting would keep a processor busy beside the export's workers.
// A timer wakes the wait now and then for a limit no event announces.
template <typename Condition>
bool pumpUntil(Condition condition, std::chrono::milliseconds limit)
{
    const Clock::time_point end = Clock::now() + limit;
    QTimer wake;
    wake.start(50);
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// 50 donor spots on a grid over the frame, each copying from a little to its right.
std::vector<brisane::HealSpot> fiftyDonorSpots()
{
    std::vector<brisane::HealSpot> spots;
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 10; ++column) {
            brisane::HealSpot spot;
            spot.x = 0.05 + 0.09 * column;
            spot.y = 0.1 + 0.18 * row;
            spot.radius = 0.01;
            spot.sourceDX = 0.03;
            spot.engine = brisane::HealSpot::donorLevelEngine;
            spots.push_back(spot);
        }
    }
    return spots;
}

// The steps' times of every frame exported while it lives, from the export's timing lines to the
// microsecond (its log is set to debug level meanwhile; the lines at info level round to 0.01 s).
class StageTimes {
public:
    StageTimes()
        : logger_(brisane::logger(brisane::applicationLogSubsystem, "export"))
        , sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(4096))
        , level_(logger_->level())
    {
        sink_->set_pattern("%l %v");
        logger_->sinks().push_back(sink_);
        logger_->set_level(spdlog::level::debug);
    }
    ~StageTimes()
    {
        logger_->set_level(level_);
        auto& sinks = logger_->sinks();
        sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
    }
    // "debug export a.tif: total 1.201234s [decode 0.100012s, heal 0.300456s, …]" → each step's
    // seconds, one value per frame after the first `skipped`.
    std::map<std::string, std::vector<double>> secondsByStep(std::size_t skipped = 0) const
    {
        std::map<std::string, std::vector<double>> values;
        std::size_t frame = 0;
        for (const std::string& line : sink_->last_formatted()) {
            const auto open = line.find('[');
            if (!line.starts_with("debug ") || open == std::string::npos || frame++ < skipped)
                continue;
            std::istringstream steps(line.substr(open + 1, line.find(']') - open - 1));
            for (std::string step; std::getline(steps, step, ',');) {
                std::istringstream fields(step);
                std::string name;
                double seconds = 0;
                fields >> name >> seconds;
                values[name].push_back(seconds);
            }
        }
        return values;
    }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    spdlog::level::level_enum level_;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The retouching library as the model calls it, each call timed where it runs (on the worker, in
// seconds, with the process's page faults meanwhile) and named by the export's step it belongs
// to: a frame's calls against the same steps in its timing line show what the export adds around
// the calls (the hand-over between threads), and against the calls made alone what it costs
// inside them. A bake opens a frame; "sharpen-composite" is the sharpen stage's one call for its
// blend and composite, so every blend call is the denoise's.
class TimedRetouching final : public quessel::RetouchingPort {
public:
    struct Call {
        int frame = 0;
        std::string step;
        double seconds = 0;
        long faults = 0;
    };

    explicit TimedRetouching(std::shared_ptr<quessel::RetouchingPort> library) : library_(std::move(library)) {}

    // Runs one call of the library, timed.
    template <typename Work>
    auto timed(const std::string& step, Work work)
    {
        const long faultsBefore = minorFaults();
        const Clock::time_point start = Clock::now();
        auto result = work();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::lock_guard lock(mutex_);
        calls_.push_back({frame_, step, seconds, minorFaults() - faultsBefore});
        return result;
    }


    std::vector<Call> calls() const
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::shared_ptr<brisane::HealCompositor> makeHealCompositor(
        std::shared_ptr<const brisane::MLTileRuntime> runtime) override
    {
        return library_->makeHealCompositor(std::move(runtime));
    }
    brisane::Image processedImage(const brisane::DenoisePass& pass, const brisane::Image& source,
                                  const ProgressHandler& onProgress,
                                  const brisane::CancellationToken& cancellation) override
    {
        // The denoise pass comes first in a frame, the sharpen pass after it.
        const std::string step = lastPass_ == "denoise" ? "sharpen" : "denoise";
        lastPass_ = step;
        return timed(step, [&] { return library_->processedImage(pass, source, onProgress, cancellation); });
    }
    brisane::DenoisePass::LocalUpdateResult updatedDenoisedImage(
        const brisane::DenoisePass& pass, const brisane::Image& source, const brisane::Image& previousDenoised,
        const std::vector<brisane::Rect>& dirtyRects, bool allowFullFallback, const ProgressHandler& onProgress,
        const brisane::CancellationToken& cancellation) override
    {
        lastPass_ = "denoise";
        return timed("denoise-local", [&] {
            return library_->updatedDenoisedImage(pass, source, previousDenoised, dirtyRects, allowFullFallback,
                                                  onProgress, cancellation);
        });
    }
    brisane::Image sharpenAutoPositive(const brisane::Image& negative, const brisane::NegativeAutoAnalysis& analysis,
                                       brisane::FilmType filmType,
                                       const brisane::CancellationToken& cancellation) override
    {
        return timed("auto-positive",
                     [&] { return library_->sharpenAutoPositive(negative, analysis, filmType, cancellation); });
    }
    brisane::Image sharpenedNegative(const brisane::Image& negative, const brisane::Image& sharpened, double amount,
                                     brisane::DenoisePass::BlendMode mode,
                                     const brisane::NegativeAutoAnalysis& analysis, brisane::FilmType filmType,
                                     const brisane::CancellationToken& cancellation) override
    {
        return timed("sharpen-composite", [&] {
            return library_->sharpenedNegative(negative, sharpened, amount, mode, analysis, filmType, cancellation);
        });
    }
    brisane::Image blended(const brisane::Image& original, const brisane::Image& processed, double amount,
                           brisane::DenoisePass::BlendMode mode,
                           const brisane::CancellationToken& cancellation) override
    {
        return timed("denoise-blend",
                     [&] { return library_->blended(original, processed, amount, mode, cancellation); });
    }
    brisane::Image bakeHealedSource(const brisane::HealCompositor& compositor, const brisane::Image& source,
                                    const std::vector<brisane::HealSpot>& spots,
                                    const std::optional<brisane::NegativeAutoAnalysis>& analysis,
                                    std::optional<brisane::FilmType> filmType,
                                    const brisane::CancellationToken& cancellation) override
    {
        ++frame_;
        lastPass_.clear();
        return timed("heal", [&] {
            return library_->bakeHealedSource(compositor, source, spots, analysis, filmType, cancellation);
        });
    }

private:
    std::shared_ptr<quessel::RetouchingPort> library_;
    // The export makes its calls one after another: the step names follow their order.
    std::atomic<int> frame_{0};
    std::string lastPass_;
    mutable std::mutex mutex_;
    std::vector<Call> calls_;
};

// The phases of a frame's export, by the stage its state shows: the decode and analysis, the
// retouching stages, the render and write.
enum class Phase { reading, retouching, finishing };

// The application's model in a throwaway home with `count` frames; the negatives are copies of
// one file (hard links), so that making them costs the set-up little. A retouched bench finds
// the identity model as its denoise and sharpen models and retouches every frame.
class ExportBench {
public:
    ExportBench(int width, int height, int count, bool retouched = false)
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
            if (retouched) {
                job.recipe.spots = fiftyDonorSpots();
                job.recipe.denoiseAmount = 50;
                job.recipe.sharpenAmount = 50;
            }
            frames_.push_back(job.id());
            jobs_.push_back(std::move(job));
        }
        quessel::ApplicationLocations locations = quessel::ApplicationLocations::standard();
        if (retouched) {
            for (const char* name : {"SCUNet.onnx", "NAFNet.onnx"})
                std::filesystem::copy_file(quessel::test::fixturePath("onnx/identity.onnx"), models_ / name);
            locations.modelFolders = {models_.path()};
        }
        services_ = quessel::SharedServices::open(locations);
        quessel::ModelEnvironment environment =
            quessel::makeApplicationEnvironment(runtime_, services_, std::make_shared<quessel::LoggingModelHost>());
        retouching_ = std::make_shared<TimedRetouching>(environment.retouching);
        environment.retouching = retouching_;
        model_ = std::make_unique<WorkspaceModel>(std::move(environment));
        pumpUntil([&] {
            return model_->healModelLoadFinished() && model_->denoiseModelLoadFinished()
                && model_->sharpenModelLoadFinished();
        }, 60s);
        model_->modifyJobs([&](auto& jobs) { jobs = jobs_; });
        QObject::connect(&model_->notifier(), &quessel::WorkspaceModelNotifier::propertyChanged,
                         [this](quessel::WorkspaceProperty property) {
                             if (property == quessel::WorkspaceProperty::jobs)
                                 noteExportProgress();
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
        heapFreeAtWrite_.clear();
        model_->startBatchExport(frames_, options, quessel::ExportNamingTemplate(), folder);
        return pumpUntil([&] { return !model_->isExportInProgress(); }, 3600s) && !model_->exportErrorMessage();
    }

    const std::vector<long>& residentAtWrite() const { return residentAtWrite_; }
    // The heap's free memory (in every thread's arena, not given back) when each frame was
    // written, in KiB.
    const std::vector<long>& heapFreeAtWrite() const { return heapFreeAtWrite_; }
    // The most full-size matrices of the library alive at once in each phase of any frame.
    int fullSizePeak(Phase phase) const { return fullSizePeaks_[std::size_t(phase)]; }
    // The peak resident size while each frame was exported, in KiB.
    const std::vector<long>& peakResidentByFrame() const { return peakResidentByFrame_; }
    // The highest peak resident size of each phase, in KiB.
    long peakResident(Phase phase) const { return peakResidents_[std::size_t(phase)]; }
    std::size_t frameCount() const { return frames_.size(); }
    WorkspaceModel& model() { return *model_; }
    std::vector<TimedRetouching::Call> retouchingCalls() const { return retouching_->calls(); }
    const brisane::NegativeConversionJob& firstFrame() const { return jobs_.front(); }

    // Makes the first frame the active one and waits until its preview has rendered and has
    // nothing running, with the finished full-size denoise and sharpen results cached when the
    // frame is retouched; false when that took too long.
    bool showFirstFrame(bool retouched)
    {
        model_->selectFrames({frames_.front()});
        return pumpUntil([&] {
            const bool finished = !retouched || (model_->blendedFullCache() && model_->sharpenBlendedFullCache());
            return finished && !model_->renderedPreviews().empty() && !model_->renderInFlight()
                && !model_->isRendering() && !model_->denoiseFullTask() && !model_->sharpenFullTask();
        }, 1800s);
    }

private:
    void noteExportProgress()
    {
        int written = 0;
        std::optional<Phase> phase;
        for (const auto& job : model_->jobs()) {
            written += job.exportState.is<brisane::ConversionExportState::Exported>() ? 1 : 0;
            if (const auto* exporting = job.exportState.get<brisane::ConversionExportState::Exporting>())
                phase = phaseOf(exporting->stage);
        }
        if (written > written_) {
            residentAtWrite_.push_back(residentKiB("VmRSS:"));
            heapFreeAtWrite_.push_back(long(mallinfo2().fordblks / 1024));
            if (std::getenv("QUESSEL_EXPORT_BENCH_HEAP_TRACE"))
                traceHeap(written);
            closePhase();
            peakResidentByFrame_.push_back(framePeakResident_);
            framePeakResident_ = 0;
        }
        written_ = written;
        if (phase && phase != phase_) {
            closePhase();
            phase_ = *phase;
        }
    }

    // With QUESSEL_EXPORT_BENCH_HEAP_TRACE set, a line on the standard error per written frame:
    // the resident size, the heap's arenas (all threads'), what is in use and free in them, the
    // heap's own mappings and the engine's pool of pixel memory; with the variable set to a path,
    // also the heap's statistics per arena (malloc_info) and the process's mappings
    // (/proc/self/smaps) into PATH.N and PATH.smaps.N.
    static void traceHeap(int written)
    {
        const struct mallinfo2 info = mallinfo2();
        std::fprintf(stderr, "heap frame %d rss %ld KiB arena %zu KiB used %zu KiB free %zu KiB mmapped %zu KiB pool %lld KiB\n",
                     written, residentKiB("VmRSS:"), info.arena / 1024, info.uordblks / 1024, info.fordblks / 1024,
                     info.hblkhd / 1024, static_cast<long long>(brisane::PixelMemory::pooledBytes() / 1024));
        if (const char* path = std::getenv("QUESSEL_EXPORT_BENCH_HEAP_TRACE"); path && *path) {
            FILE* file = std::fopen((std::string(path) + "." + std::to_string(written)).c_str(), "w");
            if (file) {
                malloc_info(0, file);
                std::fclose(file);
            }
            std::ofstream(std::string(path) + ".smaps." + std::to_string(written)) << std::ifstream("/proc/self/smaps").rdbuf();
        }
    }

    static Phase phaseOf(brisane::ExportStage stage)
    {
        switch (stage) {
        case brisane::ExportStage::reading: return Phase::reading;
        case brisane::ExportStage::healing:
        case brisane::ExportStage::denoising:
        case brisane::ExportStage::sharpening: return Phase::retouching;
        case brisane::ExportStage::rendering:
        case brisane::ExportStage::writing: return Phase::finishing;
        }
        return Phase::finishing;
    }

    // The most full-size matrices alive at once during the phase that ends, and the peak resident
    // size in it, then a new count (writing 5 to clear_refs resets the peak resident size).
    void closePhase()
    {
        const long peakResident = residentKiB("VmHWM:");
        framePeakResident_ = std::max(framePeakResident_, peakResident);
        if (phase_) {
            int& peak = fullSizePeaks_[std::size_t(*phase_)];
            peak = std::max(peak, brisane::largeMatCount().peak);
            long& resident = peakResidents_[std::size_t(*phase_)];
            resident = std::max(resident, peakResident);
            if (std::getenv("QUESSEL_EXPORT_BENCH_HEAP_TRACE"))
                std::fprintf(stderr, "phase %d peak %ld KiB fullSize %d\n", int(*phase_), peakResident,
                             brisane::largeMatCount().peak);
        }
        phase_.reset();
        brisane::resetLargeMatPeak();
        std::ofstream("/proc/self/clear_refs") << "5";
    }

    quessel::test::TemporaryDirectory home_;
    quessel::test::TemporaryDirectory scans_;
    quessel::test::TemporaryDirectory out_;
    quessel::test::TemporaryDirectory models_;
    quessel::test::ThrowawayHome throwaway_;
    quessel::QtScheduler scheduler_;
    quessel::TaskRuntime runtime_{scheduler_};
    quessel::SharedServices services_;
    std::shared_ptr<TimedRetouching> retouching_;
    std::unique_ptr<WorkspaceModel> model_;
    std::vector<brisane::NegativeConversionJob> jobs_;
    std::vector<brisane::Uuid> frames_;
    int batches_ = 0;
    int written_ = 0;
    std::vector<long> residentAtWrite_;
    std::vector<long> heapFreeAtWrite_;
    std::optional<Phase> phase_;
    std::array<int, 3> fullSizePeaks_{};
    std::array<long, 3> peakResidents_{};
    long framePeakResident_ = 0;
    std::vector<long> peakResidentByFrame_;
};

// The retouching library's calls of one frame's export, made one after another on this thread
// without the model, in seconds by the export's step names: the bake, the denoise pass and its
// blend, the automatic positive, the sharpen pass, its blend and the composite, on the decoded
// frame with the export's analysis. Their sum against the same steps inside the export is the
// orchestration's share.
std::map<std::string, double> retouchingCallsAlone(ExportBench& bench)
{
    WorkspaceModel& model = bench.model();
    const brisane::NegativeConversionJob& job = bench.firstFrame();
    const brisane::CancellationToken token;
    const auto analysis = model.analyses().find(job.id());
    if (analysis == model.analyses().end() || !model.denoisePass() || !model.sharpenPass() || !model.healCompositor())
        return {};
    const brisane::FilmType filmType = quessel::effectiveFilmType(job.recipe, &analysis->second);
    const brisane::Image decoded = quessel::makeLibraryImageLoader()->loadFullResolution(
        job.sourceURL(), brisane::DecodePriority::fullResolution, token);
    const std::shared_ptr<quessel::RetouchingPort> library = quessel::makeLibraryRetouching();
    std::map<std::string, double> seconds;
    Clock::time_point start = Clock::now();
    const auto timed = [&](const char* step) {
        const Clock::time_point now = Clock::now();
        seconds[step] += std::chrono::duration<double>(now - start).count();
        start = now;
    };
    using Mode = brisane::DenoisePass::BlendMode;
    const brisane::Image healed =
        library->bakeHealedSource(*model.healCompositor(), decoded, job.recipe.spots, analysis->second, filmType, token);
    timed("heal");
    const brisane::Image denoised = library->processedImage(*model.denoisePass(), healed, {}, token);
    timed("denoise");
    const brisane::Image blended = library->blended(healed, denoised, job.recipe.denoiseAmount,
                                                    job.recipe.denoiseChromaOnly ? Mode::chromaOnly : Mode::full, token);
    timed("denoise-blend");
    const brisane::Image positive = library->sharpenAutoPositive(blended, analysis->second, filmType, token);
    timed("auto-positive");
    const brisane::Image sharpened = library->processedImage(*model.sharpenPass(), positive, {}, token);
    timed("sharpen");
    library->sharpenedNegative(blended, sharpened, job.recipe.sharpenAmount,
                               job.recipe.sharpenLumaOnly ? Mode::lumaOnly : Mode::full, analysis->second, filmType,
                               token);
    timed("sharpen-composite");
    return seconds;
}

bool isRetouchingStep(const std::string& step)
{
    return step == "heal" || step.starts_with("denoise") || step == "auto-positive" || step.starts_with("sharpen");
}

void exportBatch(benchmark::State& state, Format format, std::optional<std::int64_t> longEdge, int defaultFrames,
                 bool retouched = false)
{
    const int frames = setting("QUESSEL_EXPORT_BENCH_FRAMES", defaultFrames);
    ExportBench bench(setting("QUESSEL_EXPORT_BENCH_WIDTH", 6000), setting("QUESSEL_EXPORT_BENCH_HEIGHT", 4000), frames,
                      retouched);
    const StageTimes stageTimes;
    // Full-size matrices: from the size of the decoded 16-bit RGB frame on.
    brisane::watchLargeMats(std::size_t(setting("QUESSEL_EXPORT_BENCH_WIDTH", 6000))
                            * std::size_t(setting("QUESSEL_EXPORT_BENCH_HEIGHT", 4000)) * 6);
    const double cpuBefore = processorSeconds();
    const long faultsBefore = minorFaults();
    const long residentBefore = residentKiB("VmRSS:");
    // The set-up's peak (the negative made, the models loaded) is not the batch's.
    state.counters["setUpPeakResident_MiB"] = double(residentKiB("VmHWM:")) / 1024;
    std::ofstream("/proc/self/clear_refs") << "5";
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
    // Measures a loaded machine disturbs less: the processor time and the page faults per frame.
    const double exported = double(frames) * double(state.iterations());
    state.counters["cpuPerFrame_s"] = (processorSeconds() - cpuBefore) / exported;
    state.counters["faultsPerFrame"] = double(minorFaults() - faultsBefore) / exported;
    const std::vector<long>& resident = bench.residentAtWrite();
    if (!resident.empty()) {
        state.counters["residentAfterFirst_MiB"] = double(resident.front()) / 1024;
        state.counters["residentAfterMiddle_MiB"] = double(resident[resident.size() / 2]) / 1024;
        state.counters["residentAfterLast_MiB"] = double(resident.back()) / 1024;
    }
    // Memory the heap keeps free in its arenas: growing from frame to frame, it raises the
    // resident size and the peak with it (buffers of some megabytes left in worker threads'
    // arenas), whatever the machine's load.
    const std::vector<long>& heapFree = bench.heapFreeAtWrite();
    if (!heapFree.empty()) {
        state.counters["heapFreeAfterFirst_MiB"] = double(heapFree.front()) / 1024;
        state.counters["heapFreeAfterLast_MiB"] = double(heapFree.back()) / 1024;
    }
    // The peak is taken again at each phase of a frame: the highest over the batch, and the
    // first frame's against the last's (a flat peak: no growth from frame to frame).
    const std::vector<long>& framePeaks = bench.peakResidentByFrame();
    const long batchPeak = framePeaks.empty() ? 0 : *std::max_element(framePeaks.begin(), framePeaks.end());
    state.counters["peakResident_MiB"] = double(batchPeak) / 1024;
    if (!framePeaks.empty()) {
        state.counters["peakInFirstFrame_MiB"] = double(framePeaks.front()) / 1024;
        state.counters["peakInMiddleFrame_MiB"] = double(framePeaks[framePeaks.size() / 2]) / 1024;
        state.counters["peakInLastFrame_MiB"] = double(framePeaks.back()) / 1024;
    }
    state.counters["frames"] = frames;
    // The decoded frame counts as one of them from its decode to its render.
    state.counters["fullSizeAtOnce.reading"] = bench.fullSizePeak(Phase::reading);
    state.counters["fullSizeAtOnce.retouching"] = bench.fullSizePeak(Phase::retouching);
    state.counters["fullSizeAtOnce.renderWrite"] = bench.fullSizePeak(Phase::finishing);
    // The same seen in the resident size, whatever allocated it: each phase's peak over the
    // resident size before the batch, in full-size 16-bit RGBA frames.
    const double frameKiB = double(setting("QUESSEL_EXPORT_BENCH_WIDTH", 6000))
                            * double(setting("QUESSEL_EXPORT_BENCH_HEIGHT", 4000)) * 8 / 1024;
    state.counters["framesOverStart.reading"] = double(bench.peakResident(Phase::reading) - residentBefore) / frameKiB;
    state.counters["framesOverStart.retouching"] =
        double(bench.peakResident(Phase::retouching) - residentBefore) / frameKiB;
    state.counters["framesOverStart.renderWrite"] =
        double(bench.peakResident(Phase::finishing) - residentBefore) / frameKiB;
    brisane::stopWatchingLargeMats();
    if (retouched) {
        // The first frame also loads the models and warms the library up: it is left out when
        // there are others. Each step counts with its median over the frames, and the calls
        // alone with their median over as many rounds (three to five), so that one disturbed
        // frame or round moves neither side.
        const std::size_t skipped = frames > 1 ? 1 : 0;
        double retouchingInExport = 0;
        for (const auto& [step, values] : stageTimes.secondsByStep(skipped)) {
            const double perFrame = median(values);
            state.counters[step + "_s"] = perFrame;
            if (isRetouchingStep(step))
                retouchingInExport += perFrame;
        }
        const int rounds = std::clamp(int(exported - double(skipped)), 3, 5);
        std::map<std::string, std::vector<double>> alone;
        const double aloneCpuBefore = processorSeconds();
        const long aloneFaultsBefore = minorFaults();
        for (int round = 0; round < rounds; ++round)
            for (const auto& [step, seconds] : retouchingCallsAlone(bench))
                alone[step].push_back(seconds);
        state.counters["alone.cpuPerRound_s"] = (processorSeconds() - aloneCpuBefore) / rounds;
        state.counters["alone.faultsPerRound"] = double(minorFaults() - aloneFaultsBefore) / rounds;
        double aloneSum = 0;
        for (const auto& [step, values] : alone) {
            state.counters["alone." + step + "_s"] = median(values);
            aloneSum += median(values);
        }
        // The same steps timed inside the library's calls: what the export adds around them.
        std::map<std::string, std::map<int, double>> inCallSeconds;
        std::map<std::string, std::map<int, long>> inCallFaults;
        int firstFrame = std::numeric_limits<int>::max();
        for (const TimedRetouching::Call& call : bench.retouchingCalls())
            firstFrame = std::min(firstFrame, call.frame);
        for (const TimedRetouching::Call& call : bench.retouchingCalls()) {
            if (skipped && call.frame == firstFrame)
                continue;
            inCallSeconds[call.step][call.frame] += call.seconds;
            inCallFaults[call.step][call.frame] += call.faults;
        }
        double inCalls = 0;
        for (const auto& [step, byFrame] : inCallSeconds) {
            std::vector<double> seconds, faults;
            for (const auto& [frame, value] : byFrame) {
                seconds.push_back(value);
                faults.push_back(double(inCallFaults[step][frame]));
            }
            state.counters["inCall." + step + "_s"] = median(seconds);
            state.counters["inCall." + step + "_faults"] = median(faults);
            inCalls += median(seconds);
        }
        state.counters["retouchingInCalls_s"] = inCalls;
        if (inCalls > 0)
            state.counters["aroundCalls_pct"] = (retouchingInExport / inCalls - 1) * 100;
        if (aloneSum > 0)
            state.counters["callsInExportOverAlone_pct"] = (inCalls / aloneSum - 1) * 100;
        state.counters["retouchingInExport_s"] = retouchingInExport;
        state.counters["retouchingCallsAlone_s"] = aloneSum;
        if (aloneSum > 0)
            state.counters["orchestration_pct"] = (retouchingInExport / aloneSum - 1) * 100;
    }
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

// 24 MP frames, each with 50 donor spots, denoise and sharpening, written as 16-bit TIFF.
void BM_ExportBatchRetouchedTIFF16(benchmark::State& state)
{
    exportBatch(state, Format::tiff16, std::nullopt, 4, true);
}
BENCHMARK(BM_ExportBatchRetouchedTIFF16)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The same over 20 frames: the peak resident memory after the last against the first.
void BM_ExportBatchRetouchedMemoryOverTwentyFrames(benchmark::State& state)
{
    exportBatch(state, Format::tiff16, 3000, 20, true);
}
BENCHMARK(BM_ExportBatchRetouchedMemoryOverTwentyFrames)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The active frame exported right after its preview finished healing, denoising and sharpening
// at full size, against the same frame without retouching (its preview finished too): the
// export takes the preview's results, so the goal is within 10 % of the plain export.
void BM_ExportActiveFrameRightAfterItsRetouchedPreview(benchmark::State& state)
{
    ExportBench bench(setting("QUESSEL_EXPORT_BENCH_WIDTH", 6000), setting("QUESSEL_EXPORT_BENCH_HEIGHT", 4000), 1, true);
    const auto timedExport = [&](bool retouched) -> std::optional<double> {
        if (!bench.showFirstFrame(retouched))
            return std::nullopt;
        const Clock::time_point start = Clock::now();
        if (!bench.exportAll(Format::tiff16, std::nullopt))
            return std::nullopt;
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    (void)timedExport(true);  // warms the loader, engine and writer up
    for (auto _ : state) {
        const std::optional<double> retouched = timedExport(true);
        bench.model().modifyJobs([](auto& jobs) {
            jobs.front().recipe.spots.clear();
            jobs.front().recipe.denoiseAmount = 0;
            jobs.front().recipe.sharpenAmount = 0;
        });
        bench.model().requestRender(false);
        const std::optional<double> plain = timedExport(false);
        if (!retouched || !plain) {
            state.SkipWithError("a preview or an export did not finish");
            return;
        }
        state.SetIterationTime(*retouched);
        state.counters["retouchedActive_ms"] = *retouched * 1000;
        state.counters["plain_ms"] = *plain * 1000;
        state.counters["overPlain_pct"] = (*retouched / *plain - 1) * 100;
        // Put the retouching back for a further iteration.
        bench.model().modifyJobs([](auto& jobs) {
            jobs.front().recipe.spots = fiftyDonorSpots();
            jobs.front().recipe.denoiseAmount = 50;
            jobs.front().recipe.sharpenAmount = 50;
        });
        bench.model().requestRender(false);
    }
}
BENCHMARK(BM_ExportActiveFrameRightAfterItsRetouchedPreview)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// The detectors and the scene analysis answer at once; the automatic positive is the library's.
class ZeroCostDetectors final : public quessel::SegmentationPort {
public:
    brisane::SegmentationService::SemanticInstanceAnalysis personInstanceAnalysis(const brisane::Image&) override
    {
        return leftHalf();
    }
    brisane::SegmentationService::SemanticInstanceAnalysis foregroundInstanceAnalysis(const brisane::Image&, bool) override
    {
        return leftHalf();
    }
    quessel::PersonRegionServiceAnalysis personRegionAnalysis(const brisane::Image&, const brisane::Image&, int) override
    {
        return {};
    }
    quessel::SharedSceneAnalysisResult analyzeScene(const brisane::Image& upright, const quessel::RVSceneAnalysisKey& key,
                                                    const brisane::CancellationToken&) override
    {
        return std::make_shared<const quessel::RVSceneAnalysis::Result>(
            quessel::RVSceneAnalysis::cancelledResult(key, {}, upright.width(), upright.height()));
    }
    std::optional<quessel::SceneDelineationPixels> composedSkyPixels(const quessel::RVSceneAnalysis::Result&,
                                                                     const brisane::Image&) override
    {
        return std::nullopt;
    }
    std::optional<quessel::SceneDelineationPixels> composedWaterPixels(const quessel::RVSceneAnalysis::Result&,
                                                                       const quessel::SceneClassIDSet&,
                                                                       const brisane::Image&) override
    {
        return std::nullopt;
    }
    std::optional<quessel::SceneDelineationPixels> composedScenePixels(const quessel::RVSceneAnalysis::Result&,
                                                                       quessel::RVSAMDelineation::Family,
                                                                       const quessel::SceneClassIDSet&,
                                                                       const brisane::Image&) override
    {
        return std::nullopt;
    }
    brisane::Image encodedAutoPositive(const brisane::Image& negative, const brisane::NegativeAutoAnalysis& analysis,
                                       brisane::FilmType filmType, const brisane::CancellationToken& token) override
    {
        return library_->encodedAutoPositive(negative, analysis, filmType, token);
    }

private:
    static brisane::SegmentationService::SemanticInstanceAnalysis leftHalf()
    {
        brisane::SegmentationService::SemanticInstanceAnalysis analysis;
        const std::uint8_t bytes[] = {255, 255, 0, 0};
        analysis.allInstancesMask = brisane::SegmentationService::grayMaskImage(bytes, 4, 1);
        return analysis;
    }

    std::shared_ptr<quessel::SegmentationPort> library_ = quessel::makeLibrarySegmentation({});
};

// One export's mask preparation for a subject layer of a turned frame without a preview proxy:
// the scale-down of the scan to 2048 pixels, the automatic positive, its turn and the lane run,
// with detectors that cost nothing. Goal: 150 ms for a 6000 × 4000 frame on 8 cores, and the
// peak resident size grows by less than one full-size image (the scan is 144 MiB at 16 bits).
void BM_ExportMaskPreparationWithoutAProxy(benchmark::State& state)
{
    const int width = setting("QUESSEL_EXPORT_BENCH_WIDTH", 6000);
    const int height = setting("QUESSEL_EXPORT_BENCH_HEIGHT", 4000);
    quessel::test::TemporaryDirectory scans;
    const std::filesystem::path file = scans / "negative.tif";
    quessel::bench::writeSyntheticNegative(file, width, height);
    const brisane::Image source = quessel::makeLibraryImageLoader()->loadFullResolution(
        file, brisane::DecodePriority::fullResolution, brisane::CancellationToken());
    brisane::NegativeConversionJob job(file);
    brisane::MaskLayer layer("Subject");
    layer.components = {brisane::MaskComponent(brisane::MaskKind::subject)};
    layer.exposure = 1;
    job.recipe.maskLayers = {layer};
    job.recipe.rotationDegrees = 90;
    const brisane::QSAnalysisOptions options = quessel::makeAnalysisOptions(job, job.recipe);
    const brisane::NegativeAutoAnalysis analysis =
        quessel::makeLibraryEngine()->qsAnalyzeNegative(source, options, brisane::CancellationToken());

    quessel::test::LibraryEngineModel services(std::make_shared<ZeroCostDetectors>());
    WorkspaceModel& model = *services.model;
    model.modifyJobs([&](auto& jobs) { jobs = {job}; });
    services.settle();  // the model's own start-up work is not measured
    const long residentBefore = residentKiB("VmHWM:");
    const double cpuBefore = processorSeconds();
    for (auto _ : state) {
        // Options the preview never analysed under: nothing is read from or handed to its caches.
        auto outcome = std::make_shared<quessel::test::TaskOutcome<quessel::ExportMaskPreparation>>();
        const Clock::time_point start = Clock::now();
        (void)model.tasks().start(
            quessel::test::detail::keepOutcome(model.prepareExportMasks(job, source, analysis, options), outcome));
        services.scheduler.runUntil([&] { return outcome->ended; });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!outcome->value || !outcome->value->pass || !outcome->value->pass->keys.size()) {
            state.SkipWithError("no pass was made");
            return;
        }
    }
    state.counters["cpu_ms_per_preparation"] = (processorSeconds() - cpuBefore) * 1000 / double(state.iterations());
    state.counters["peakGrowth_MiB"] = double(residentKiB("VmHWM:") - residentBefore) / 1024;
    state.counters["fullSizeImage_MiB"] = double(width) * height * 3 * 2 / (1024 * 1024);
}
BENCHMARK(BM_ExportMaskPreparationWithoutAProxy)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
