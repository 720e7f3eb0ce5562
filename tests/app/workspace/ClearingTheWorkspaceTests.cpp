// Clearing the workspace, over the fake store, bookmarks and host on the virtual clock: the two
// alerts and their informative text, what a clear forgets, what Clear Queue and Clear Workspace
// each do to the workspace file and the thumbnail-analysis cache, and a clear confirmed while
// the restore still runs.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/PersistedUnreadableJob.h"
#include "app/workspace/persistence/PersistedWorkspaceJob.h"
#include "support/Gate.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Phase = WorkspaceModel::WorkspaceRestorePhase;
using Alert = ModelHost::Alert;
using Button = ModelHost::AlertButton;

// Positions of the buttons, the same in both alerts: the one that clears comes first, Cancel
// second. The host answers with such an index.
constexpr std::size_t confirm = 0;
constexpr std::size_t cancel = 1;

// Numbers the entries from 0 upwards; a count of 0 gives an empty list, which the cases without
// unreadable frames rely on.
WorkspaceModel::UnreadableJobs unreadableJobs(int count)
{
    WorkspaceModel::UnreadableJobs jobs;
    for (int index = 0; index < count; ++index)
        jobs.push_back(PersistedUnreadableJob{index, brisane::RecipeUnknownValue::string("from a newer version")});
    return jobs;
}

// The restore is marked as completed right away. While a restore runs a clear is only noted down
// for later, so without this line the tests would see nothing cleared.
class ClearTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        model().setWorkspaceRestorePhase(Phase::completed);
    }

    WorkspaceModel& model() { return bench.model(); }

    // Runs the alert's task with the host answering `button`.
    void answer(Task<void> confirmation, std::size_t button)
    {
        // The answer is set before the task starts, so the host has it ready when the alert is
        // asked and the task can run through to its end. A failed assertion in here leaves only
        // this helper; the test itself carries on.
        bench.host->alertAnswer = button;
        Task<void> running = model().tasks().start(std::move(confirmation));
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return running.isDone(); }));
    }

    // Lets a debounced save run out and the store's queue finish its work.
    void settle()
    {
        // One second of virtual time lets the debounce of a save elapse. The save is left out of
        // the count of unfinished tasks, so it is looked at separately, and having no save task at
        // all counts as settled.
        bench.scheduler.advance(1s);
        ASSERT_TRUE(bench.scheduler.runUntil([&] {
            return bench.unfinishedTasksBesidesSaving() == 0 && (!model().persistTask() || model().persistTask()->isDone());
        }));
    }

    test::ModelTestBench bench;
};

// The first sentence depends on the number of frames and, for an empty queue, on whether a newer
// version saved the workspace. The rest is added: the unreadable frames first, then the newer
// workspace, unless the first sentence has named it already.
TEST_F(ClearTest, TheInformativeTextFollowsTheQueueTheUnreadableFramesAndANewerWorkspace)
{
    struct Case {
        int frames;
        int unreadable;
        bool newer;
        std::string text;
    };
    // Covers singular and plural of both counts. With 3 frames, 2 unreadable and a newer workspace
    // all three parts appear; with 0, 12 and a newer workspace the opening already speaks of the
    // newer version, so only the unreadable sentence follows.
    const Case cases[] = {
        {1, 0, false,
         "Removes the 1 image from the queue and forgets its conversion settings. Original scans and exported files "
         "are not touched."},
        {3, 2, true,
         "Removes all 3 images from the queue and forgets their conversion settings. Original scans and exported "
         "files are not touched. This also removes 2 saved frames this version could not read. This also removes the "
         "workspace saved by the newer version of Quessel."},
        {2, 1, false,
         "Removes all 2 images from the queue and forgets their conversion settings. Original scans and exported "
         "files are not touched. This also removes 1 saved frame this version could not read."},
        {0, 1, false,
         "Forgets the saved workspace. Original scans and exported files are not touched. This also removes 1 saved "
         "frame this version could not read."},
        {0, 0, true,
         "Forgets the workspace saved by the newer version of Quessel. Original scans and exported files are not "
         "touched."},
        {0, 12, true,
         "Forgets the workspace saved by the newer version of Quessel. Original scans and exported files are not "
         "touched. This also removes 12 saved frames this version could not read."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.frames) + " frames, " + std::to_string(test.unreadable) + " unreadable");
        // A model of its own for each case, as the frames added for one would otherwise count in
        // the next.
        test::ModelTestBench caseBench;
        WorkspaceModel& model = caseBench.makeModel();
        for (int frame = 0; frame < test.frames; ++frame)
            caseBench.addFrame("/scans/" + std::to_string(frame) + ".tif");
        model.setUnreadablePersistedJobs(unreadableJobs(test.unreadable));
        // Any number stands for a newer version here as long as it is above 2, the version this
        // program writes itself.
        if (test.newer)
            model.setWorkspaceSavedByNewerVersion(3);
        EXPECT_EQ(model.clearWorkspaceAlertDetail(), test.text);
    }
}

TEST_F(ClearTest, BothAlertsAskWithTheirTextsButtonsAndTooltips)
{
    bench.addFrame("/scans/a.tif");
    const std::string detail =
        "Removes the 1 image from the queue and forgets its conversion settings. Original scans and exported files "
        "are not touched.";
    // Both alerts are cancelled, so the one frame is still queued for the second and the same
    // detail text is expected in both.
    answer(model().confirmClearWorkspace(), cancel);
    answer(model().confirmClearNewerWorkspace(), cancel);

    ASSERT_EQ(bench.host->alerts.size(), 2u);
    const Alert& clear = bench.host->alerts[0];
    EXPECT_EQ(clear.style, ModelHost::AlertStyle::warning);
    EXPECT_EQ(clear.message, "Clear Workspace?");
    EXPECT_EQ(clear.informativeText, detail);
    EXPECT_EQ(clear.buttons, (std::vector<Button>{{"Clear Workspace", ""}, {"Cancel", ""}}));
    const Alert& newer = bench.host->alerts[1];
    EXPECT_EQ(newer.style, ModelHost::AlertStyle::warning);
    EXPECT_EQ(newer.message, "Clear the queue and remove the saved workspace?");
    EXPECT_EQ(newer.informativeText, detail);
    // Only this alert gives its buttons tooltips; those of the other are expected to be empty
    // strings.
    EXPECT_EQ(newer.buttons,
              (std::vector<Button>{{"Clear Workspace", "Empty the queue and remove the workspace saved by the newer "
                                                       "version. This version then saves its own workspace as usual."},
                                   {"Cancel", "Keep the queue and leave the saved workspace untouched"}}));
}

// Gives the model something of everything a clear would take: frames, an undo step, an unreadable
// frame and the mark of a newer version. Each must be found unchanged after both cancels.
TEST_F(ClearTest, CancelInEitherAlertLeavesQueueHistoryAndFilesAsTheyWere)
{
    const brisane::Uuid a = bench.addFrame("/scans/a.tif");
    bench.addFrame("/scans/b.tif");
    model().selectFrames({a});
    model().commitEdit({a});
    model().setUnreadablePersistedJobs(unreadableJobs(1));
    model().setWorkspaceSavedByNewerVersion(3);
    // Saves still waiting from the preparation are run out before they are counted. Otherwise one
    // of them could land after the cancel and look like its doing.
    settle();
    const std::size_t savesBefore = bench.workspaceStore->saves().size();

    answer(model().confirmClearWorkspace(), cancel);
    answer(model().confirmClearNewerWorkspace(), cancel);
    settle();

    EXPECT_EQ(model().jobs().size(), 2u);
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_EQ(model().unreadablePersistedJobs().size(), 1u);
    EXPECT_EQ(model().workspaceSavedByNewerVersion(), 3);
    EXPECT_EQ(bench.workspaceStore->clearCount(), 0);
    EXPECT_EQ(bench.workspaceStore->saves().size(), savesBefore);
    EXPECT_EQ(bench.thumbnailAnalysisStore->removeAlls, 0);
}

// Prepares state in each place that a clear has to reach: both history stacks, a running film-base
// apply, a reason for a missing thumbnail, the date of the last edit and open files. Frame a has
// two files, so its access has to end twice.
TEST_F(ClearTest, ConfirmingForgetsEveryFrameItsHistoryAndPicturesAndEndsTheirFileAccess)
{
    const brisane::Uuid a = bench.addFrame("/scans/a.tif", fs::path("/scans/a.nef"));
    const brisane::Uuid b = bench.addFrame("/scans/b.tif");
    const brisane::Uuid removed = bench.addFrame("/scans/removed.tif");
    model().selectFrames({a});
    model().removeFromQueue({removed});      // a removal step still holds its file
    model().commitEdit({a});
    // Takes back the edit but not the removal before it, which leaves the removal on the undo
    // stack and the edit on the redo stack, so neither is empty when the clear begins.
    model().undoOrRedo(false);               // and a redo step
    model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{0, 2});
    model().modifyThumbnailUnavailableReasons(
        [&](auto& reasons) { reasons[b] = WorkspaceModel::QueueThumbnailUnavailableReason::unreadable; });
    model().setLastRecipeEditDate(bench.scheduler.wallClock().now());
    // Forgets accesses ended during the preparation, so the list holds only those that the clear
    // ends.
    bench.bookmarks->endedAccesses.clear();
    test::PropertyChangeRecorder changes(model());

    answer(model().confirmClearWorkspace(), confirm);
    settle();

    using P = WorkspaceProperty;
    // The order is part of what is tested. The save task comes last because forgetting the frames
    // schedules a save, which the clear can only cancel afterwards.
    const std::vector<P> steps = {P::filmBaseApplyCancelled, P::undoStack, P::redoStack, P::lastRecipeEditDate,
                                  P::jobs, P::thumbnailUnavailableReasons, P::persistTask};
    // Reduces the trace to the first announcement of each listed property. Repeats and other
    // properties are skipped, so the comparison is about the order in which the steps begin, not
    // about how often each announces.
    std::vector<P> firstChanges;
    for (P property : changes.changes())
        if (std::ranges::count(steps, property) && !std::ranges::count(firstChanges, property))
            firstChanges.push_back(property);
    EXPECT_EQ(firstChanges, steps) << "the apply stopped, the history reset, the frames and their pictures forgotten, "
                                      "the save they scheduled cancelled";

    EXPECT_TRUE(model().filmBaseApplyCancelled()) << "the running film-base apply is asked to stop";
    EXPECT_TRUE(model().jobs().empty());
    EXPECT_FALSE(model().activeJobID());
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_TRUE(model().redoStack().empty());
    EXPECT_FALSE(model().lastRecipeEditDate());
    EXPECT_TRUE(model().thumbnails().empty());
    EXPECT_TRUE(model().thumbnailUnavailableReasons().empty());
    // Sorted, because the order in which the files are released is not fixed. The comparison is
    // still exact: four files, each ended once, with neither a missing nor a doubled one.
    std::vector<fs::path> ended = bench.bookmarks->endedAccesses;
    std::ranges::sort(ended);
    EXPECT_EQ(ended, (std::vector<fs::path>{"/scans/a.nef", "/scans/a.tif", "/scans/b.tif", "/scans/removed.tif"}))
        << "the queued frames' files and the removed row the undo history kept";
    EXPECT_FALSE(model().isClearWorkspaceEnabled());
}

// Clear Workspace removes the file in all its cases. Clear Queue goes by what the file still
// holds: nothing worth keeping, and it is removed; unreadable frames, and it is rewritten with no
// jobs but with them; a newer version's workspace, and it is left alone.
TEST_F(ClearTest, ClearQueueAndClearWorkspaceEachDoTheirOwnToTheFileAndTheCache)
{
    struct Case {
        const char* what;
        bool forgetUnreadable;  // Clear Workspace: true; Clear Queue: false
        int unreadable;
        bool newer;
        int removals;            // of the workspace file
        int emptySaves;          // rewrites carrying the unreadable frames
        int unreadableAfter;
        bool newerAfter;
    };
    // In each row removals and rewrites add up to at most one, since a file is either removed or
    // rewritten. Both are 0 in the last two rows, where the newer mark stays and so do the
    // unreadable frames in memory.
    const Case cases[] = {
        {"Clear Workspace", true, 0, false, 1, 0, 0, false},
        {"Clear Workspace with unreadable frames", true, 2, false, 1, 0, 0, false},
        {"Clear Workspace of a newer version's file", true, 2, true, 1, 0, 0, false},
        {"Clear Queue", false, 0, false, 1, 0, 0, false},
        {"Clear Queue keeping unreadable frames", false, 2, false, 0, 1, 2, false},
        {"Clear Queue in a newer version's workspace", false, 0, true, 0, 0, 0, true},
        {"Clear Queue in a newer version's workspace with unreadable frames", false, 2, true, 0, 0, 2, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test::ModelTestBench caseBench;
        WorkspaceModel& model = caseBench.makeModel();
        model.setWorkspaceRestorePhase(Phase::completed);
        caseBench.addFrame("/scans/a.tif");
        model.setUnreadablePersistedJobs(unreadableJobs(test.unreadable));
        if (test.newer) {
            model.setWorkspaceSavedByNewerVersion(4);
            // The standing notice is set together with the newer mark, as the two must end
            // together; it is read back through filmBaseApplyNotice().
            model.setStandingWorkspaceNotice(WorkspaceModel::StandingWorkspaceNotice{"Not saving", "Newer"});
        }

        // Called directly, without an alert, so that the table shows what the clear itself does.
        model.clearQueueAndWorkspace(test.forgetUnreadable);
        caseBench.scheduler.advance(1s);
        ASSERT_TRUE(caseBench.scheduler.runUntil([&] {
            return caseBench.unfinishedTasksBesidesSaving() == 0 && (!model.persistTask() || model.persistTask()->isDone());
        }));

        EXPECT_TRUE(model.jobs().empty());
        EXPECT_EQ(caseBench.workspaceStore->clearCount(), test.removals);
        const auto saves = caseBench.workspaceStore->saves();
        // Stops the case when the number is wrong, since the first save is indexed right after.
        ASSERT_EQ(saves.size(), std::size_t(test.emptySaves));
        if (test.emptySaves) {
            EXPECT_TRUE(saves[0].jobs.empty());
            // The unreadable frames are handed to the store beside the saved state, not within its
            // jobs, so the rewrite has an empty job list and still carries 2.
            EXPECT_EQ(caseBench.workspaceStore->carried()[0].size(), std::size_t(test.unreadable));
        }
        EXPECT_EQ(model.unreadablePersistedJobs().size(), std::size_t(test.unreadableAfter));
        EXPECT_EQ(model.workspaceSavedByNewerVersion().has_value(), test.newerAfter);
        EXPECT_EQ(model.filmBaseApplyNotice().has_value(), test.newerAfter) << "the standing notice goes with the mode";
        EXPECT_EQ(caseBench.thumbnailAnalysisStore->removeAlls, 0) << "only the alerts empty the cache";
    }
}

TEST_F(ClearTest, ConfirmedAlertsAlsoEmptyTheThumbnailAnalysisCache)
{
    for (bool newerAlert : {false, true}) {
        SCOPED_TRACE(newerAlert ? "newer-version alert" : "Clear Workspace alert");
        test::ModelTestBench caseBench;
        WorkspaceModel& model = caseBench.makeModel();
        model.setWorkspaceRestorePhase(Phase::completed);
        // Set for both alerts, not only for the one about the newer version: Clear Workspace must
        // lift the mark too.
        model.setWorkspaceSavedByNewerVersion(3);
        caseBench.addFrame("/scans/a.tif");
        caseBench.host->alertAnswer = confirm;
        Task<void> running = model.tasks().start(newerAlert ? model.confirmClearNewerWorkspace()
                                                            : model.confirmClearWorkspace());
        ASSERT_TRUE(caseBench.scheduler.runUntil([&] { return running.isDone(); }));
        EXPECT_EQ(caseBench.thumbnailAnalysisStore->removeAlls, 1);
        EXPECT_TRUE(model.jobs().empty());
        EXPECT_FALSE(model.workspaceSavedByNewerVersion());
    }
}

// The newer mark holds back saving, so lifting it has to bring saving back. Clearing alone writes
// nothing; the frame added afterwards causes the one save, in this program's own version 2.
TEST_F(ClearTest, AfterClearingANewerWorkspaceTheNextEditSavesThisVersion)
{
    model().setWorkspaceSavedByNewerVersion(3);
    answer(model().confirmClearWorkspace(), confirm);
    settle();
    ASSERT_EQ(bench.workspaceStore->clearCount(), 1);

    const brisane::Uuid a = bench.addFrame("/scans/a.tif");
    model().selectFrames({a});
    settle();

    const auto saves = bench.workspaceStore->saves();
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].version, 2);
    ASSERT_EQ(saves[0].jobs.size(), 1u);
    EXPECT_EQ(saves[0].jobs[0].sourcePath, "/scans/a.tif");
}

// Has a bench of its own, because the fixture's model already counts as restored and the gate must
// be in the store before the load begins.
TEST_F(ClearTest, AClearDuringTheRestoreIsOnlyRecordedAndTheRestoreCarriesItOut)
{
    test::ModelTestBench restoring;
    test::Gate loadGate;
    restoring.workspaceStore->loadGate = &loadGate;
    WorkspaceStateStore::LoadedState loaded;
    loaded.state.version = 2;
    PersistedWorkspaceJob saved;
    saved.sourcePath = "/scans/saved.tif";
    loaded.state.jobs = {saved};
    loaded.unreadableJobs = unreadableJobs(1);
    // What the load will return once the gate opens: one readable frame and one unreadable. Both
    // must be missing at the end, as the clear came before they arrived.
    restoring.workspaceStore->outcome = loaded;
    WorkspaceModel& model = restoring.makeModel();
    Task<void> restore = model.tasks().start(model.restoreWorkspace());
    // Runs until the restore is stuck at the gate, which holds the model in the restoring phase
    // for all that follows.
    restoring.scheduler.runUntilIdle();
    test::TemporaryDirectory folder;
    const fs::path dropped = folder / "dropped.tif";
    // A real file, unlike the invented paths elsewhere, as it goes through the model's own
    // addToQueue. The stream is a temporary and closes at the end of the statement, so the content
    // is on disk before the file is queued.
    std::ofstream(dropped) << "x";
    model.addToQueue({dropped}, false);
    // While the restore runs, new files wait in this list and do not join the queue. The test goes
    // on only when the file is there, or there would be nothing for the clear to drop.
    ASSERT_TRUE(restoring.scheduler.runUntil([&] { return !model.pendingRestoreAdditions().empty(); }));

    // The argument has to be remembered along with the request, since the unreadable frames it is
    // about have not been loaded yet.
    model.clearQueueAndWorkspace(true);
    // Gives a debounced save or removal the time to happen, so that finding none on disk means
    // something.
    restoring.scheduler.advance(1s);

    EXPECT_TRUE(model.clearRequestedDuringRestore());
    EXPECT_TRUE(model.clearDuringRestoreForgetsUnreadableFrames());
    EXPECT_TRUE(model.pendingRestoreAdditions().empty()) << "files dropped during the restore are not added";
    EXPECT_EQ(restoring.workspaceStore->clearCount(), 0) << "nothing on disk before the restore applies";
    EXPECT_TRUE(restoring.workspaceStore->saves().empty());

    // From here the restore carries out the noted clear by itself: no second call is made, and the
    // request must be gone at the end so that it is not carried out again.
    loadGate.open();
    ASSERT_TRUE(restoring.scheduler.runUntil([&] { return restore.isDone(); }));
    restoring.scheduler.advance(1s);
    ASSERT_TRUE(restoring.scheduler.runUntil([&] { return restoring.unfinishedTasksBesidesSaving() == 0; }));
    EXPECT_TRUE(model.jobs().empty()) << "the restored frame is left out";
    EXPECT_TRUE(model.unreadablePersistedJobs().empty());
    // Here the restore empties the cache as part of the recorded clear, once, although no alert
    // was shown in this test.
    EXPECT_EQ(restoring.thumbnailAnalysisStore->removeAlls, 1);
    EXPECT_EQ(restoring.workspaceStore->clearCount(), 1);
    EXPECT_TRUE(restoring.workspaceStore->saves().empty());
    EXPECT_FALSE(model.clearRequestedDuringRestore());
}

}  // namespace
}  // namespace quessel
