// Restoring a large workspace at launch: a file of 500 frames with realistic recipes (three mask
// layers, one of them brushed with a stroke of 300 points, 50 heal spots), person labels and
// the bookmarks of 500 small real files and their RAW siblings, restored by a fresh model over
// the real store and bookmarks; thumbnail loads are stubbed (they start after the restore).
// Timed from the call of restoreWorkspace to its end, with the parts: the store's load (also its
// processor time), the 1,000 bookmark resolutions one after another, and the apply. The load
// alone is BM_RestoreStoreLoad.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <time.h>

#include <QCoreApplication>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/QtScheduler.h"
#include "app/platform/Tasks.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/services/LibrarySegmentation.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/persistence/FilmBaseLibrary.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/QueueThumbnailAnalysisStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "app/workspace/persistence/WorkspaceStateStore.h"
#include "app/workspace/ports/BookmarksPort.h"
#include "app/workspace/ports/ImageLoaderPort.h"
#include "app/workspace/ports/WorkspaceStorePort.h"
#include "app/workspace/services/LibraryServices.h"
#include "app/workspace/services/LoggingModelHost.h"

namespace {

namespace fs = std::filesystem;
using namespace quessel;
using Clock = std::chrono::steady_clock;

// Also the number of jobs the benchmark demands after each restore, so a partial restore cannot
// pass as a fast one.
constexpr int frameCount = 500;

// mkdtemp fills in the six X characters of the string in place and creates the folder.
// SavedWorkspace owns the result and removes it.
fs::path freshFolder()
{
    std::string pattern = (fs::temp_directory_path() / "quessel-restore-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

// The exposure is the one value that depends on the frame (frame 250 gets 2.5); spots and layers
// are the same in each recipe, so the frames weigh nearly the same in the file.
brisane::NegativeConversionRecipe realisticRecipe(int frame)
{
    brisane::NegativeConversionRecipe recipe;
    recipe.exposure = 0.01 * frame;
    recipe.qsAnalysisVersion = "qs-analysis-v7";
    for (int spot = 0; spot < 50; ++spot) {
        brisane::HealSpot heal;
        heal.x = 0.01 * spot;
        heal.y = 0.5;
        heal.sourceDX = 0.02;
        heal.engine = brisane::HealSpot::donorLevelEngine;
        recipe.spots.push_back(heal);
    }
    for (int layer = 0; layer < 3; ++layer) {
        brisane::MaskLayer mask;
        mask.exposure = 0.3;
        brisane::MaskComponent component;
        // Just the first layer gets a brush stroke; the components of the other two keep their
        // default kind. The stroke runs from (0, 0.5) to (0.299, 0.6495) in 300 points.
        if (layer == 0) {
            component.kind = brisane::MaskKind::brush;
            brisane::MaskBrushStroke stroke;
            for (int point = 0; point < 300; ++point)
                stroke.points.push_back({0.001 * point, 0.5 + 0.0005 * point});
            component.brushStrokes.push_back(std::move(stroke));
        }
        mask.components.push_back(std::move(component));
        recipe.maskLayers.push_back(std::move(mask));
    }
    return recipe;
}

// The folder of 500 scans and their RAW siblings, and the workspace file naming them.
struct SavedWorkspace {
    // Must stay above dataFolder: members are initialised in declaration order, and dataFolder is
    // built from root.
    fs::path root = freshFolder();
    fs::path dataFolder = root / "data";

    SavedWorkspace()
    {
        fs::create_directories(root / "scans");
        SecurityScopedBookmarks bookmarks;
        WorkspaceStateStore::State state;
        for (int frame = 0; frame < frameCount; ++frame) {
            const fs::path scan = root / "scans" / ("frame-" + std::to_string(frame) + ".tif");
            const fs::path raw = root / "scans" / ("frame-" + std::to_string(frame) + ".NEF");
            // The temporary stream closes at the end of the statement, so the file exists with its
            // one byte before a bookmark is minted for it. One byte is enough because the stub
            // loader never decodes a file.
            std::ofstream(scan) << "x";
            std::ofstream(raw) << "x";
            WorkspaceStateStore::PersistedJob job;
            job.sourcePath = scan.native();
            job.rawPath = raw.native();
            job.sourceBookmark = bookmarks.mint(scan, true);
            job.rawBookmark = bookmarks.mint(raw, true);
            job.recipe = realisticRecipe(frame);
            WorkspaceStateStore::PersonLabel label;
            label.anchor.areaFraction = 0.1;
            label.ordinal = 1;
            label.customName = "Ada";
            job.personLabels = std::vector{label, label};
            state.jobs.push_back(std::move(job));
        }
        // Picks the middle frame, index 250, as the active one.
        state.activeSourcePath = state.jobs[frameCount / 2].sourcePath;
        // Without a saved file the benchmarks would time a load of nothing, so a failed save ends
        // the program.
        if (!WorkspaceStateStore(dataFolder).save(state, {}))
            std::abort();
    }
    ~SavedWorkspace() { fs::remove_all(root); }
};

// Thumbnail loads are not part of the restore: the stub answers at once.
class StubImageLoader final : public ImageLoaderPort {
public:
    brisane::ImageSourceCollection collectImageSourcesReport(const std::vector<fs::path>&) override { return {}; }
    brisane::Image loadFullResolution(const fs::path&, brisane::DecodePriority, const brisane::CancellationToken&) override
    {
        return {};
    }
    brisane::Image loadDownsampled(const fs::path&, int, const brisane::CancellationToken&) override { return {}; }
};

// The processor time of the calling thread: on a loaded machine the wall time of a part
// overstates its cost, its own thread's processor time does not.
double threadProcessorMilliseconds()
{
    // The clock counts the calling thread alone, so two readings can be subtracted only when both
    // were taken on the same thread.
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Seconds and nanoseconds are joined as milliseconds: 2 s and 500,000,000 ns give 2500.
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// When the store's load and the last bookmark resolution ended, and the load's processor time.
struct Marks {
    // Atomic because the wrapped calls may run on a different thread from the benchmark loop that
    // reads the marks after the restore.
    std::atomic<Clock::time_point> loadEnded;
    std::atomic<Clock::time_point> lastResolutionEnded;
    std::atomic<double> loadProcessorMs = 0;
};

// Passes each call on to the wrapped store and notes times around load alone. The marks are held
// by reference and must outlive the model that owns this store.
class MarkingStore final : public WorkspaceStorePort {
public:
    MarkingStore(std::shared_ptr<WorkspaceStorePort> store, Marks& marks) : store_(std::move(store)), marks_(marks) {}
    WorkspaceStateStore::LoadOutcome load() override
    {
        // Both processor readings are taken inside this one call and so on one thread, whichever
        // thread the model loads on. The end time is noted last, after the processor time is
        // stored.
        const double started = threadProcessorMilliseconds();
        auto outcome = store_->load();
        marks_.loadProcessorMs = threadProcessorMilliseconds() - started;
        marks_.loadEnded = Clock::now();
        return outcome;
    }
    bool save(const WorkspaceStateStore::State& state, const std::vector<WorkspaceStateStore::UnreadableJob>& carrying) override
    {
        return store_->save(state, carrying);
    }
    void clear() override { store_->clear(); }
    // Hands out the wrapped store's own queue, so work scheduled through the wrapper lands where
    // it would without it.
    brisane::SerialQueue& queue() override { return store_->queue(); }

private:
    std::shared_ptr<WorkspaceStorePort> store_;
    Marks& marks_;
};

// Forwards to the wrapped bookmarks and notes the end of each resolution. Like MarkingStore, it
// keeps a reference to marks that must stay alive as long as the model.
class MarkingBookmarks final : public BookmarksPort {
public:
    MarkingBookmarks(std::shared_ptr<BookmarksPort> bookmarks, Marks& marks) : bookmarks_(std::move(bookmarks)), marks_(marks) {}
    std::optional<Bookmark> mint(const fs::path& url, bool allowReadOnly) override { return bookmarks_->mint(url, allowReadOnly); }
    std::optional<ResolvedAccess> resolveAndBeginAccess(const Bookmark& bookmark, bool allowReadOnly) override
    {
        auto resolved = bookmarks_->resolveAndBeginAccess(bookmark, allowReadOnly);
        // Each resolution overwrites the mark, so after the restore it holds the end of the last
        // one. A resolution that yields nothing moves it too.
        marks_.lastResolutionEnded = Clock::now();
        return resolved;
    }
    void endAccess(const fs::path& path) override { bookmarks_->endAccess(path); }
    brisane::SerialQueue& queue() override { return bookmarks_->queue(); }

private:
    std::shared_ptr<BookmarksPort> bookmarks_;
    Marks& marks_;
};

// Builds a model over the saved data folder with library services, a stubbed image loader, and the
// two marking wrappers around the store and the bookmarks. Each call makes a new store and new
// bookmarks, while the preferences are shared with the caller.
std::unique_ptr<WorkspaceModel> modelOver(TaskRuntime& runtime, const SavedWorkspace& saved,
                                          std::shared_ptr<PreferencesStore> preferences, Marks& marks)
{
    // Keeps the preferences store together with the library built from it. The store is declared
    // first, so it is destroyed after the library.
    struct FilmBaseLibraryOverPreferences {
        std::shared_ptr<PreferencesStore> preferences;
        FilmBaseLibrary library;
    };
    auto filmBases = std::make_shared<FilmBaseLibraryOverPreferences>(
        FilmBaseLibraryOverPreferences{preferences, FilmBaseLibrary(*preferences)});
    ModelEnvironment environment;
    environment.runtime = &runtime;
    environment.wallClock = std::make_shared<SystemWallClock>();
    environment.imageLoader = std::make_shared<StubImageLoader>();
    environment.engine = makeLibraryEngine();
    environment.thumbnailEngine = makeLibraryEngine();
    environment.exporter = makeLibraryExporter();
    environment.retouchModels = makeBundledRetouchModels({});
    environment.retouching = makeLibraryRetouching();
    environment.modelWarmup = makeOnnxModelWarmup({});
    environment.segmentation = makeLibrarySegmentation({});
    environment.workspaceStore = std::make_shared<MarkingStore>(
        makeWorkspaceStorePort(std::make_shared<WorkspaceStateStore>(saved.dataFolder)), marks);
    environment.bookmarks =
        std::make_shared<MarkingBookmarks>(makeBookmarksPort(std::make_shared<SecurityScopedBookmarks>()), marks);
    environment.thumbnailAnalysisStore =
        makeThumbnailAnalysisStorePort(std::make_shared<QueueThumbnailAnalysisStore>(std::nullopt, 0));
    environment.preferences = makePreferencesPort(preferences);
    // The aliasing constructor points at the library but shares ownership of the whole pair, so
    // whoever holds the library also keeps its preferences store alive.
    environment.filmBaseLibrary = makeFilmBaseLibraryPort(std::shared_ptr<FilmBaseLibrary>(filmBases, &filmBases->library));
    environment.host = std::make_shared<LoggingModelHost>();
    return std::make_unique<WorkspaceModel>(std::move(environment));
}

// The end is noted inside the coroutine, right after the restore resumes it, so the time the
// waiting loop takes to notice completion is not counted. Both references must stay valid until
// the task is done, which the caller ensures by waiting for it.
Task<void> restoreAndNote(WorkspaceModel& model, Clock::time_point& ended)
{
    co_await model.restoreWorkspace();
    ended = Clock::now();
}

double millisecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

void BM_RestoreWorkspace(benchmark::State& bench)
{
    // QCoreApplication keeps referring to argc and argv for its whole life, so they are static
    // rather than temporaries.
    static int argc = 1;
    static char name[] = "RestoreBench";
    static char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QtScheduler scheduler;
    TaskRuntime runtime(scheduler);
    const SavedWorkspace saved;
    auto preferences = std::make_shared<PreferencesStore>(std::nullopt);
    double load = 0, loadProcessor = 0, resolutions = 0, apply = 0;
    for (auto _ : bench) {
        // Declared before the model, and so destroyed after it, because the model's store and
        // bookmarks write into it.
        Marks marks;
        std::unique_ptr<WorkspaceModel> model = modelOver(runtime, saved, preferences, marks);
        QCoreApplication::processEvents();  // the construction's own steps
        const Clock::time_point start = Clock::now();
        Clock::time_point ended{};
        Task<void> restore = model->tasks().start(restoreAndNote(*model, ended));
        // The restore advances through events on this thread, so the loop must keep handling them.
        // Waiting for more events lets the thread sleep between steps instead of spinning.
        while (!restore.isDone())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        bench.SetIterationTime(millisecondsBetween(start, ended) / 1000);
        // A restore that lost frames or stopped early would look fast, so it ends the program
        // instead of giving a time.
        if (model->jobs().size() != frameCount || model->workspaceRestorePhase() != WorkspaceModel::WorkspaceRestorePhase::completed)
            std::abort();
        // The three wall-time parts meet end to end and add up to the whole: with the load ending
        // at 40 ms, the last resolution at 90 and the restore at 110, they are 40, 50 and 20. This
        // relies on the order load, resolutions, apply. The processor time overlaps the load and
        // is not a fourth part.
        load += millisecondsBetween(start, marks.loadEnded);
        loadProcessor += marks.loadProcessorMs;
        resolutions += millisecondsBetween(marks.loadEnded, marks.lastResolutionEnded);
        apply += millisecondsBetween(marks.lastResolutionEnded, ended);
        // The model goes while marks and runtime still exist, and the events its end leaves behind
        // are handled here, outside the measured time and before the next model is built.
        model.reset();
        QCoreApplication::processEvents();
    }
    // The sums cover all iterations, so the counters are averages for one restore.
    const double iterations = double(bench.iterations());
    bench.counters["loadMs"] = load / iterations;
    bench.counters["loadProcessorMs"] = loadProcessor / iterations;
    bench.counters["resolutionsMs"] = resolutions / iterations;
    bench.counters["applyMs"] = apply / iterations;
}
// The reported time is the one set by SetIterationTime, which leaves out building and destroying
// the model.
BENCHMARK(BM_RestoreWorkspace)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The store's load alone, on the store's queue as the restore has it.
void BM_RestoreStoreLoad(benchmark::State& bench)
{
    // Written once outside the timed loop; each iteration loads the same file through the same
    // store.
    const SavedWorkspace saved;
    WorkspaceStateStore store(saved.dataFolder);
    for (auto _ : bench)
        benchmark::DoNotOptimize(store.load());
    // Gives the load time a size to compare with. The name must match the file the store writes,
    // since file_size throws when there is none.
    bench.counters["fileKB"] = double(fs::file_size(saved.dataFolder / "WorkspaceState.json")) / 1024;
}
BENCHMARK(BM_RestoreStoreLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
