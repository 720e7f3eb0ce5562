// The workspace saved by one model and restored by the next, over the real store, bookmarks
// and loader in a throwaway home, on small synthetic negatives.

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/persistence/WorkspaceStateStore.h"
#include "app/workspace/services/ApplicationModel.h"
#include "support/ManualScheduler.h"
#include "support/TestPaths.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/ModelEnd.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ThrowawayHome.h"
#include "tests/support/SyntheticNegativeFile.h"
#include "workspace/persistence/WorkspaceStateTestSupport.h"

namespace quessel {
namespace {

namespace fs = std::filesystem;
using Phase = WorkspaceModel::WorkspaceRestorePhase;

using test::keepResult;

// One launch: a model over the real services of the home, its workspace restored.
class RestoringLaunch {
public:
    // The services open at the standard locations during construction, so a ThrowawayHome must
    // already be in place. The workspace is fully restored by the time the constructor returns.
    RestoringLaunch()
        : services_(SharedServices::open(ApplicationLocations::standard()))
        , model_(makeApplicationModel(runtime_, services_, std::make_shared<test::FakeModelHost>()))
    {
        (void)model_->tasks().start(model_->restoreWorkspace());
        EXPECT_TRUE(scheduler.runUntil([&] { return model_->workspaceRestorePhase() == Phase::completed; }));
    }
    // The body runs before any member is destroyed, so the scheduler, runtime and services are all
    // still there while the model ends.
    ~RestoringLaunch() { test::endModelAsTheQuitDoes(scheduler, model_); }

    WorkspaceModel& model() { return *model_; }

    // Runs the scheduler until the save has reported its result. A save that never finishes fails
    // the expectation and counts as false.
    bool flush()
    {
        // Empty until the task ends, which keeps a save that is still running apart from one that
        // finished with false.
        std::optional<bool> written;
        (void)model_->tasks().start(keepResult(model_->flushWorkspaceSave(), written));
        EXPECT_TRUE(scheduler.runUntil([&] { return written.has_value(); }));
        return written.value_or(false);
    }

    // Declared first, because the runtime takes it by reference: it is built before the runtime
    // and destroyed after it.
    test::ManualScheduler scheduler;

private:
    TaskRuntime runtime_{scheduler, WorkerPoolSizes{2, 2}};
    SharedServices services_;
    std::unique_ptr<WorkspaceModel> model_;
};

TEST(WorkspaceRestoreEndToEnd, TheNextLaunchBringsTheQueueBackAndRenewsAStaleBookmark)
{
    test::TemporaryDirectory home;
    test::TemporaryDirectory scans;
    const fs::path a = scans / "a.tif";
    const fs::path b = scans / "b.tif";
    test::writeSyntheticNegative(a);
    test::writeSyntheticNegative(b);
    test::ThrowawayHome throwaway(home.path());
    std::vector<std::uint8_t> savedBookmarkOfA;
    {
        // This scope ends the first model before the second is built, so the second can only know
        // what the file holds.
        RestoringLaunch first;
        WorkspaceModel& model = first.model();
        (void)model.appendJobs({{a, std::nullopt}, {b, std::nullopt}});
        // The bookmarks are waited for as well as the jobs: a save without them would leave
        // nothing to go stale.
        ASSERT_TRUE(first.scheduler.runUntil([&] {
            return model.jobs().size() == 2 && model.jobs()[0].sourceBookmark && model.jobs()[1].sourceBookmark;
        }));
        // Edit and selection both fall on the second frame, so a restore that simply activated the
        // first would be caught.
        model.modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs[1].recipe.exposure = 0.5; });
        model.selectFrames({model.jobs()[1].id()});
        ASSERT_TRUE(first.flush());
        savedBookmarkOfA = *model.jobs()[0].sourceBookmark;
    }

    // `a` replaced by another file since the save: its bookmark is stale.
    const fs::path replacement = scans / "a-new.tif";
    // Renaming a new file over `a` keeps the path but puts a different file behind it, which
    // rewriting `a` in place would not do.
    test::writeSyntheticNegative(replacement);
    fs::rename(replacement, a);

    RestoringLaunch second;
    WorkspaceModel& model = second.model();
    ASSERT_EQ(model.jobs().size(), 2u);
    // References rather than copies, so the checks after the scheduler has run again see the
    // frames as they are then.
    const brisane::NegativeConversionJob& restoredA = model.jobs()[0];
    const brisane::NegativeConversionJob& restoredB = model.jobs()[1];
    EXPECT_EQ(restoredA.sourceURL(), a);
    EXPECT_EQ(restoredB.recipe.exposure, 0.5);
    EXPECT_EQ(model.activeJobID(), restoredB.id()) << "the saved active frame";
    ASSERT_TRUE(second.scheduler.runUntil([&] { return model.thumbnails().size() == 2; }))
        << "thumbnails from the real loader";
    EXPECT_FALSE(model.thumbnails().at(restoredA.id()).isNull());
    ASSERT_TRUE(restoredA.sourceBookmark);
    EXPECT_NE(*restoredA.sourceBookmark, savedBookmarkOfA) << "the stale bookmark was renewed";

    ASSERT_TRUE(second.flush());
    // A separate store reads the file itself, so this checks what was written and not what the
    // model remembers.
    const auto outcome = WorkspaceStateStore(home / ".local/share/Quessel").load();
    const WorkspaceStateStore::LoadedState* saved = test::loadedOf(outcome);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->state.jobs.size(), 2u);
    EXPECT_EQ(saved->state.jobs[0].sourceBookmark, restoredA.sourceBookmark) << "the next save writes the fresh one";
    EXPECT_EQ(saved->state.activeSourcePath, b.native());
}

}  // namespace
}  // namespace quessel
