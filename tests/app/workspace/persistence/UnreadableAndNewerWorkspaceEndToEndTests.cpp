// Saved work this version must not overwrite, end to end over the real store, bookmarks, loader,
// engines and thumbnail-analysis store in a throwaway home: an unreadable workspace file is set
// aside or, when it cannot be moved, stays byte for byte whatever the session does; a newer
// version's file is read-only until Clear Workspace removes it with the thumbnail-analysis
// cache; and the quit's settle ends a real positive render within its bound.

#include <chrono>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/AtomicFileFaults.h"
#include "app/platform/Tasks.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/persistence/QueueThumbnailAnalysisStore.h"
#include "app/workspace/persistence/WorkspaceStateStore.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/TestPaths.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/HangBackstop.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "workspace/persistence/WorkspaceStateTestSupport.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Phase = WorkspaceModel::WorkspaceRestorePhase;

constexpr const char* unreadableBytes = "{\"version\": 2, \"jobs\": [ this is not JSON";

std::string contentsOf(const fs::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

void write(const fs::path& file, const std::string& contents)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << contents;
}

using test::keepResult;

// A home whose data folder holds what the test writes, and a synthetic scan to queue.
class Home {
public:
    Home()
        : throwaway_(home_.path())
    {
        test::writeSyntheticNegative(scan);
    }

    fs::path dataFolder() const { return home_ / ".local/share/Quessel"; }
    fs::path workspaceFile() const { return dataFolder() / "WorkspaceState.json"; }
    fs::path analysesFile() const { return dataFolder() / QueueThumbnailAnalysisStore::fileName; }
    fs::path configurationFolder() const { return home_ / ".config/Quessel"; }

    test::TemporaryDirectory scans;
    const fs::path scan = scans / "a.tif";

private:
    test::TemporaryDirectory home_;
    test::ThrowawayHome throwaway_;
};

// One launch of the real model, its alerts answered with the first button, its workspace restored.
class Launch {
public:
    Launch()
        : services_(SharedServices::open(ApplicationLocations::standard()))
    {
        host->alertAnswer = 0;
        model_ = makeApplicationModel(runtime_, services_, host);
        Task<void> restore = model_->tasks().start(model_->restoreWorkspace());
        EXPECT_TRUE(scheduler.runUntil([&] { return restore.isDone(); }));
    }
    ~Launch() { test::endModelAsTheQuitDoes(scheduler, model_); }

    WorkspaceModel& model() { return *model_; }

    template <typename T>
    std::optional<T> run(Task<T> task)
    {
        std::optional<T> result;
        Task<void> running = model_->tasks().start(keepResult(std::move(task), result));
        EXPECT_TRUE(scheduler.runUntil([&] { return running.isDone(); }));
        return result;
    }

    void run(Task<void> task)
    {
        Task<void> running = model_->tasks().start(std::move(task));
        EXPECT_TRUE(scheduler.runUntil([&] { return running.isDone(); }));
    }

    // Queues the scan, makes it active and edits it; the edit's save has run when this returns.
    void queueAndEdit(const fs::path& scan, double exposure)
    {
        (void)model_->appendJobs({{scan, std::nullopt}});
        ASSERT_TRUE(scheduler.runUntil([&] { return !model_->jobs().empty() && model_->jobs().back().sourceBookmark; }));
        model_->selectFrames({model_->jobs().back().id()});
        brisane::NegativeConversionRecipe recipe = model_->jobs().back().recipe;
        recipe.exposure = exposure;
        ASSERT_TRUE(model_->updateActiveRecipe(std::move(recipe), true));
        waitForSave();
    }

    // The debounced save has run out, and every store call it or a clear handed over is done.
    // The edit's render is usually still running when the first save is written, and its
    // analysis stamps the recipe and schedules the save again: on a busy machine that can happen
    // before the first save has finished, and the new save then waits on the virtual clock. So
    // the clock moves on once more for each save that replaced the one waited for.
    void waitForSave()
    {
        scheduler.advance(1s);
        for (int replaced = 0;; ++replaced) {
            const std::optional<Task<void>> waited = model_->persistTask();
            const auto endedOrReplaced = [&] {
                const std::optional<Task<void>>& now = model_->persistTask();
                return !now || now->isDone() || !waited || !(*now == *waited);
            };
            ASSERT_TRUE(scheduler.runUntil(endedOrReplaced));
            if (!model_->persistTask() || model_->persistTask()->isDone())
                break;
            ASSERT_LT(replaced, 10) << "the save keeps being scheduled again";
            scheduler.advance(1s);
        }
        ASSERT_TRUE(run(model_->flushWorkspaceSave()).has_value());
    }

    // For work the stores do on their own queues, which posts nothing back: looks again every
    // 10 ms of real time, until the hang backstop.
    bool eventually(const std::function<bool()>& condition)
    {
        const auto backstop = std::chrono::steady_clock::now() + test::hangBackstop;
        for (;;) {
            scheduler.runUntilIdle();
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > backstop)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }

    test::ManualScheduler scheduler;
    std::shared_ptr<test::FakeModelHost> host = std::make_shared<test::FakeModelHost>();

private:
    TaskRuntime runtime_{scheduler, WorkerPoolSizes{2, 2}};
    SharedServices services_;
    std::unique_ptr<WorkspaceModel> model_;
};

TEST(UnreadableWorkspaceEndToEnd, AFileThatCouldNotBeMovedAsideStaysByteForByteWhateverTheSessionDoes)
{
    Home home;
    write(home.workspaceFile(), unreadableBytes);
    // Nothing may take a set-aside name: the file must stay where it is.
    brisane::atomicfile::InjectedFault noSetAside(brisane::atomicfile::FaultPoint::rename, EACCES, -1,
                                                  [](const fs::path& to) {
                                                      return to.filename().string().starts_with("WorkspaceState.unreadable-");
                                                  });
    Launch launch;
    WorkspaceModel& model = launch.model();
    ASSERT_TRUE(model.workspaceSavingDisabled());
    ASSERT_EQ(launch.host->alerts.size(), 1u);
    EXPECT_NE(launch.host->alerts[0].informativeText.find("left in place as WorkspaceState.json"), std::string::npos);

    launch.queueAndEdit(home.scan, 0.5);
    EXPECT_EQ(model.lastWorkspacePersistOutcome(), WorkspaceModel::WorkspacePersistOutcome::refusedProtectingUnreadableFile);
    EXPECT_TRUE(model.hasUnsavableSessionChanges());

    model.clearQueueAndWorkspace(false);  // Clear Queue
    launch.waitForSave();
    launch.queueAndEdit(home.scan, 0.25);
    launch.run(model.confirmClearWorkspace());  // answered "Clear Workspace"
    ASSERT_TRUE(model.jobs().empty());
    launch.waitForSave();
    launch.queueAndEdit(home.scan, 0.75);

    EXPECT_EQ(launch.run(model.settleForTermination()), true);
    EXPECT_EQ(launch.run(model.flushWorkspaceSave()), true) << "a refusal does not hold up the quit";

    EXPECT_EQ(contentsOf(home.workspaceFile()), unreadableBytes);
    std::size_t filesBesideIt = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(home.dataFolder()))
        filesBesideIt += entry.path().filename().string().starts_with("WorkspaceState") ? 1 : 0;
    EXPECT_EQ(filesBesideIt, 1u) << "no copy, no temporary, no new workspace";
}

TEST(UnreadableWorkspaceEndToEnd, AnUnreadableFileIsSetAsideAndTheNextEditSavesANewOneBesideIt)
{
    Home home;
    write(home.workspaceFile(), unreadableBytes);
    Launch launch;
    WorkspaceModel& model = launch.model();

    ASSERT_FALSE(model.workspaceSavingDisabled());
    ASSERT_TRUE(model.workspaceSetAsideURL());
    const fs::path kept = *model.workspaceSetAsideURL();
    EXPECT_EQ(kept.parent_path(), home.dataFolder());
    EXPECT_EQ(contentsOf(kept), unreadableBytes);
    ASSERT_EQ(launch.host->alerts.size(), 1u);
    EXPECT_NE(launch.host->alerts[0].informativeText.find("kept as " + kept.filename().string() + " in the app's data folder"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(home.workspaceFile()));

    launch.queueAndEdit(home.scan, 0.5);

    const auto outcome = WorkspaceStateStore(home.dataFolder()).load();
    const WorkspaceStateStore::LoadedState* saved = test::loadedOf(outcome);
    ASSERT_TRUE(saved) << "a new workspace file beside the kept one";
    ASSERT_EQ(saved->state.jobs.size(), 1u);
    EXPECT_EQ(saved->state.jobs[0].recipe.exposure, 0.5);
    EXPECT_EQ(contentsOf(kept), unreadableBytes);
}

// The preferences file, which holds the saved film bases: an unreadable one (a link to a device
// that never ends among them) is set aside, the user is told once where it was kept, and the
// next launch reads the new file without a word.
TEST(UnreadablePreferencesEndToEnd, AnUnreadableFileIsSetAsideAndToldOnce)
{
    enum class Kind { notJson, endless };
    for (Kind kind : {Kind::notJson, Kind::endless}) {
        SCOPED_TRACE(kind == Kind::notJson ? "not JSON" : "a link to /dev/zero");
        Home home;
        const fs::path preferences = home.configurationFolder() / "Preferences.json";
        if (kind == Kind::notJson) {
            write(preferences, "{\"savedFilmBaseLibrary.v1\": {\"base64\": ");
        } else {
            fs::create_directories(preferences.parent_path());
            fs::create_symlink("/dev/zero", preferences);
        }
        fs::path kept;
        {
            Launch launch;
            ASSERT_EQ(launch.host->alerts.size(), 1u);
            const ModelHost::Alert& alert = launch.host->alerts[0];
            EXPECT_EQ(alert.message, "Quessel could not read its saved preferences");
            for (const fs::directory_entry& entry : fs::directory_iterator(preferences.parent_path()))
                if (entry.path().filename().string().starts_with("Preferences.unreadable-"))
                    kept = entry.path();
            ASSERT_FALSE(kept.empty()) << "set aside";
            EXPECT_NE(alert.informativeText.find("kept as " + kept.filename().string() + " in the app's settings folder"),
                      std::string::npos)
                << alert.informativeText;
            EXPECT_FALSE(fs::exists(fs::symlink_status(preferences)));
        }
        EXPECT_EQ(kind == Kind::endless, fs::is_symlink(kept)) << "kept as it was";
        Launch again;
        EXPECT_TRUE(again.host->alerts.empty()) << "told once";
    }
}

TEST(NewerWorkspaceEndToEnd, ReadOnlyUntilClearWorkspaceRemovesItAndTheAnalysisCacheThenThisVersionSaves)
{
    Home home;
    const std::string newerBytes = "{\"version\": 7, \"frames\": {\"layout\": \"from the future\"}}";
    write(home.workspaceFile(), newerBytes);
    write(home.analysesFile(), "{}");
    Launch launch;
    WorkspaceModel& model = launch.model();
    ASSERT_EQ(model.workspaceSavedByNewerVersion(), 7);
    EXPECT_EQ(model.filmBaseApplyNotice(), "Not saving: this workspace is from a newer version");

    launch.queueAndEdit(home.scan, 0.5);
    EXPECT_EQ(model.lastWorkspacePersistOutcome(), WorkspaceModel::WorkspacePersistOutcome::refusedNewerWorkspaceFile);
    EXPECT_EQ(contentsOf(home.workspaceFile()), newerBytes) << "read-only";

    launch.run(model.confirmClearWorkspace());
    ASSERT_TRUE(launch.eventually([&] { return !fs::exists(home.workspaceFile()) && !fs::exists(home.analysesFile()); }))
        << "the newer workspace and the thumbnail-analysis cache are removed";
    EXPECT_FALSE(model.workspaceSavedByNewerVersion());
    EXPECT_EQ(model.filmBaseApplyNotice(), std::nullopt);

    launch.queueAndEdit(home.scan, 0.25);
    EXPECT_EQ(model.lastWorkspacePersistOutcome(), WorkspaceModel::WorkspacePersistOutcome::saved);
    const auto outcome = WorkspaceStateStore(home.dataFolder()).load();
    const WorkspaceStateStore::LoadedState* saved = test::loadedOf(outcome);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->state.version, 2);
    ASSERT_EQ(saved->state.jobs.size(), 1u);
    EXPECT_EQ(saved->state.jobs[0].recipe.exposure, 0.25);
}

TEST(QuitSettleEndToEnd, ASettleDuringARealPositiveRenderAnswersTrueWithinTheBound)
{
    Home home;
    const fs::path other = home.scans / "b.tif";
    test::writeSyntheticNegative(other);
    Launch launch;
    WorkspaceModel& model = launch.model();
    (void)model.appendJobs({{home.scan, std::nullopt}, {other, std::nullopt}});
    ASSERT_TRUE(launch.scheduler.runUntil([&] { return model.thumbnails().size() == 2; }));
    const brisane::Uuid b = model.jobs()[1].id();
    model.setPositiveThumbnails({});
    model.refreshPositiveThumbnail(b, brisane::Image());
    ASSERT_FALSE(model.positiveThumbnailTasks().empty()) << "a positive of the frame that is not active renders";

    const ContinuousInstant start = launch.scheduler.now();
    EXPECT_EQ(launch.run(model.settleForTermination()), true);
    EXPECT_LT(launch.scheduler.now() - start, 4s);
    EXPECT_TRUE(model.positiveThumbnailTasks().empty());
    EXPECT_TRUE(model.isSettlingForTermination());
}

}  // namespace
}  // namespace quessel
