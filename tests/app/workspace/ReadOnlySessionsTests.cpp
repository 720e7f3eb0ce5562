// The restore's alerts and notices and the read-only snapshot, over the fake store and host on
// the virtual clock: the unreadable-file alert and its reveal, the newer-version notice and
// alert, a presenter in place of each alert, the timed notice about what could not be read and
// how it hands the status slot back, and the entries a read-only session is compared by.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/persistence/PersistedUnreadableJob.h"
#include "app/workspace/persistence/PersistedWorkspaceJob.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Phase = WorkspaceModel::WorkspaceRestorePhase;
using Button = ModelHost::AlertButton;
using Paths = std::vector<fs::path>;

// Runs the model's restore against load outcomes prepared in a fake store, then checks what the
// host was asked to show and what the model keeps afterwards. Each test sets the outcome, starts
// restoreWorkspace as a task and runs the virtual clock until the task ends or an alert waits. An
// alert holds the restore open until it is answered, so a test either presets the answer or
// inspects the open alert first. The timed and the standing notice share one status slot, and
// several tests follow which of them holds it.
constexpr const char* newerTitle = "Not saving: this workspace is from a newer version";
// Ends without a space, because the sentence about unreadable frames that may follow brings its
// own leading space.
constexpr const char* newerDetail =
    "This workspace was saved by a newer version of Quessel. You can look at it, but changes will not be saved until "
    "you update Quessel. To start over in this version instead, choose File > Clear Workspace, which removes the "
    "newer workspace.";

// Gives the entries the positions 0 to count - 1, each with an unknown string as its kept value. A
// count of 0 yields an empty list, which means everything was readable.
WorkspaceModel::UnreadableJobs unreadableJobs(int count)
{
    WorkspaceModel::UnreadableJobs jobs;
    for (int index = 0; index < count; ++index)
        jobs.push_back(PersistedUnreadableJob{index, brisane::RecipeUnknownValue::string("unknown")});
    return jobs;
}

// Readable frames get distinct paths, /scans/0.tif, /scans/1.tif and so on. The unreadable ones
// travel beside the state and not in its job list. In these tests version 2 restores as a normal
// session, while 3 and 4 count as newer.
WorkspaceStateStore::LoadedState loadedState(std::int64_t version, int frames, int unreadable)
{
    WorkspaceStateStore::LoadedState loaded;
    loaded.state.version = version;
    for (int frame = 0; frame < frames; ++frame) {
        PersistedWorkspaceJob job;
        job.sourcePath = "/scans/" + std::to_string(frame) + ".tif";
        loaded.state.jobs.push_back(job);
    }
    loaded.unreadableJobs = unreadableJobs(unreadable);
    return loaded;
}

// Has no SetUp: a test creates the model through startRestore or makeModel, or works on benches of
// its own. model() is for use after one of the first two.
class ReadOnlySessionTest : public ::testing::Test {
protected:
    WorkspaceModel& model() { return bench.model(); }

    // Restores `outcome`; the restore's task, still waiting while an alert is open.
    Task<void> startRestore(WorkspaceStateStore::LoadOutcome outcome)
    {
        bench.workspaceStore->outcome = std::move(outcome);
        bench.makeModel();
        Task<void> restore = model().tasks().start(model().restoreWorkspace());
        // Stops at whichever comes first, so a restore held by an unanswered alert still returns
        // to the test. The result is not checked here; callers assert on the returned task.
        bench.scheduler.runUntil([&] { return restore.isDone() || bench.host->waitingAlertCount() > 0; });
        return restore;
    }

    // The status slot goes by the film base notice's name, but the restore's timed notice and the
    // standing newer-version notice appear in it as well.
    std::optional<std::string> slot() { return model().filmBaseApplyNotice(); }
    std::optional<std::string> slotDetail() { return model().filmBaseApplyNoticeDetail(); }

    test::ModelTestBench bench;
};

TEST_F(ReadOnlySessionTest, TheUnreadableFileAlertNamesTheKeptCopyAndRevealsItOrTheFileWhereItLies)
{
    const fs::path original = "/home/me/.local/share/Quessel/WorkspaceState.json";
    const fs::path kept = "/home/me/.local/share/Quessel/WorkspaceState.unreadable-20261214-101500.json";
    struct Case {
        const char* what;
        // Empty when no copy was made and the file stayed where it was; the alert then names the
        // original and reveals that instead.
        std::optional<fs::path> kept;
        std::size_t button;
        // An empty text skips the comparison, as in the second row, whose alert is the same as the
        // first row's.
        std::string text;
        Paths revealed;
    };
    const Case cases[] = {
        {"set aside, OK", kept, 0,
         "The saved workspace file could not be read, so the queue is empty. Nothing was deleted: the file was kept "
         "as WorkspaceState.unreadable-20261214-101500.json in the app's data folder. You can keep working; a new "
         "workspace will be saved separately.",
         {}},
        {"set aside, shown", kept, 1, "", {kept}},
        {"left in place, shown", std::nullopt, 1,
         "The saved workspace file could not be read, so the queue is empty. Nothing was deleted: the file was left "
         "in place as WorkspaceState.json in the app's data folder. To protect it, the queue and its edits will not "
         "be saved during this session.",
         {original}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test::ModelTestBench caseBench;
        caseBench.workspaceStore->outcome = WorkspaceStateStore::Unreadable{original, test.kept};
        WorkspaceModel& model = caseBench.makeModel();
        Task<void> restore = model.tasks().start(model.restoreWorkspace());
        // No answer is preset on this bench, so the alert stays open and the restore can be caught
        // in the middle of its wait.
        ASSERT_TRUE(caseBench.scheduler.runUntil([&] { return caseBench.host->waitingAlertCount() == 1; }));
        EXPECT_EQ(model.workspaceRestorePhase(), Phase::completed) << "the alert opens after the apply";
        EXPECT_FALSE(restore.isDone()) << "the restore awaits the alert";

        const ModelHost::Alert& alert = caseBench.host->alerts.at(0);
        EXPECT_EQ(alert.style, ModelHost::AlertStyle::warning);
        EXPECT_EQ(alert.message, "Quessel could not read its saved workspace");
        if (!test.text.empty()) {
            EXPECT_EQ(alert.informativeText, test.text);
        }
        EXPECT_EQ(alert.buttons, (std::vector<Button>{{"OK", "Close this message and keep working"},
                                                      {"Show in File Manager",
                                                       "Show the kept workspace file in File Manager"}}));
        // The number is an index into the buttons listed above: 0 is OK, 1 shows the file.
        caseBench.host->answerAlert(test.button);
        ASSERT_TRUE(caseBench.scheduler.runUntil([&] { return restore.isDone(); }));
        // The host records one list of paths per reveal call. A row with a path expects one call
        // holding that path; a row without expects no call at all, which differs from a call with
        // an empty list.
        const std::vector<Paths> revealed = test.revealed.empty() ? std::vector<Paths>{} : std::vector<Paths>{test.revealed};
        EXPECT_EQ(caseBench.host->revealed, revealed);
    }
}

TEST_F(ReadOnlySessionTest, PresentersReplaceTheAlertsAndGetTheirArguments)
{
    const fs::path kept = "/data/WorkspaceState.unreadable-20261214-101500.json";
    // Covers both outcomes, a kept copy and a file left in place; in the second the presenter must
    // be called with an empty optional.
    for (const std::optional<fs::path>& copy : {std::optional(kept), std::optional<fs::path>()}) {
        test::ModelTestBench caseBench;
        caseBench.workspaceStore->outcome = WorkspaceStateStore::Unreadable{"/data/WorkspaceState.json", copy};
        WorkspaceModel& model = caseBench.makeModel();
        std::vector<std::optional<fs::path>> presented;
        // Installed before the restore starts, since the restore decides during its run whether to
        // call a presenter or open the host's alert.
        model.setUnreadableWorkspaceAlertPresenter([&](const std::optional<fs::path>& url) { presented.push_back(url); });
        Task<void> restore = model.tasks().start(model.restoreWorkspace());
        ASSERT_TRUE(caseBench.scheduler.runUntil([&] { return restore.isDone(); }));
        // Comparing with a list of one checks the argument and also that the presenter was called
        // exactly once. The restore finishes without any answer because no alert was opened.
        EXPECT_EQ(presented, std::vector{copy});
        EXPECT_TRUE(caseBench.host->alerts.empty());
    }

    test::ModelTestBench newer;
    // This outcome carries only a version number and no state, so the 7 given here is what has to
    // reach the presenter.
    newer.workspaceStore->outcome = WorkspaceStateStore::NewerUnreadable{7};
    WorkspaceModel& model = newer.makeModel();
    std::vector<std::int64_t> versions;
    model.setNewerWorkspaceAlertPresenter([&](std::int64_t version) { versions.push_back(version); });
    Task<void> restore = model.tasks().start(model.restoreWorkspace());
    ASSERT_TRUE(newer.scheduler.runUntil([&] { return restore.isDone(); }));
    EXPECT_EQ(versions, std::vector<std::int64_t>{7});
    EXPECT_TRUE(newer.host->alerts.empty());
}

// The ending depends on the count: nothing for 0, singular wording for 1, plural for 3. The
// standing notice is read while the alert is still open, which shows that it was set first.
TEST_F(ReadOnlySessionTest, TheNewerVersionNoticeCountsTheUnreadableFramesAndShowsBeforeTheAlert)
{
    struct Case {
        int unreadable;
        std::string ending;
    };
    const Case cases[] = {
        {0, ""},
        {1, " 1 saved frame could not be read by this version and is kept untouched."},
        {3, " 3 saved frames could not be read by this version and are kept untouched."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.unreadable);
        test::ModelTestBench caseBench;
        // Version 4 with one readable frame, so only the number of unreadable frames varies
        // between the rows.
        caseBench.workspaceStore->outcome = loadedState(4, 1, test.unreadable);
        WorkspaceModel& model = caseBench.makeModel();
        Task<void> restore = model.tasks().start(model.restoreWorkspace());
        ASSERT_TRUE(caseBench.scheduler.runUntil([&] { return caseBench.host->waitingAlertCount() == 1; }));
        ASSERT_TRUE(model.standingWorkspaceNotice());
        EXPECT_EQ(model.standingWorkspaceNotice()->message, newerTitle);
        EXPECT_EQ(model.standingWorkspaceNotice()->detail, newerDetail + test.ending);
        const ModelHost::Alert& alert = caseBench.host->alerts.at(0);
        EXPECT_EQ(alert.message, "This workspace was saved by a newer version of Quessel");
        EXPECT_EQ(alert.buttons, (std::vector<Button>{{"OK", "Close this message and look at the workspace"}}));
        // With unreadable frames the timed restore notice takes the slot first, so the standing
        // title can be expected there at once only when the count is 0.
        if (test.unreadable == 0) {
            EXPECT_EQ(model.filmBaseApplyNotice(), newerTitle) << "without a restore notice it shows at once";
        }
        caseBench.host->answerAlert(0);
        ASSERT_TRUE(caseBench.scheduler.runUntil([&] { return restore.isDone(); }));
    }
}

// Frames alone and the library alone each have their own title; both together share a general one.
// The detail then joins the two sentences with a space, frames first: 2 frames and a library that
// was not copied give twoFrames, then libraryLeft.
TEST_F(ReadOnlySessionTest, TheRestoreNoticeTitleAndDetailFollowWhatCouldNotBeRead)
{
    const std::string oneFrame =
        "1 saved frame could not be read by this version of Quessel and was kept untouched in the saved workspace.";
    const std::string twoFrames =
        "2 saved frames could not be read by this version of Quessel and were kept untouched in the saved workspace.";
    const std::string libraryKept =
        "Your saved film bases could not be read. They were kept, and a new list was started.";
    const std::string libraryLeft = "Your saved film bases could not be read. They were left untouched, and saving "
                                    "film bases is off until the next launch.";
    struct Case {
        int unreadable;
        bool libraryUnreadable;
        // Has an effect only together with an unreadable library; it chooses between the sentence
        // saying that a new list was started and the one saying that saving is off.
        bool libraryCopyFailed;
        std::optional<std::string> title;
        std::string detail;
    };
    const Case cases[] = {
        {0, false, false, std::nullopt, ""},
        {1, false, false, "1 saved frame could not be read (kept untouched)", oneFrame},
        {2, false, false, "2 saved frames could not be read (kept untouched)", twoFrames},
        {0, true, false, "Saved film bases could not be read (kept untouched)", libraryKept},
        {0, true, true, "Saved film bases could not be read (kept untouched)", libraryLeft},
        {1, true, false, "Some saved work could not be read (kept untouched)", oneFrame + " " + libraryKept},
        {2, true, true, "Some saved work could not be read (kept untouched)", twoFrames + " " + libraryLeft},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::to_string(test.unreadable) + (test.libraryUnreadable ? ", library" : "")
                     + (test.libraryCopyFailed ? " not copied" : ""));
        test::ModelTestBench caseBench;
        // Version 2 is not newer, so the session stays writable and no alert opens. This leaves
        // the notice as the only report.
        caseBench.workspaceStore->outcome = loadedState(2, 1, test.unreadable);
        caseBench.filmBaseLibrary->loaded.couldNotBeRead = test.libraryUnreadable;
        // A key for the set-aside copy means that the copy was made. An unreadable library without
        // one is what the model treats as a failed copy.
        if (test.libraryUnreadable && !test.libraryCopyFailed)
            caseBench.filmBaseLibrary->loaded.setAsideKey = "savedFilmBaseLibrary.v1.unreadable-20261214-101500";
        WorkspaceModel& model = caseBench.makeModel();
        // The flag is already set before any restore runs, so the library is read while the model
        // is being made and has to be prepared before makeModel.
        ASSERT_EQ(model.savedFilmBaseLibraryCouldNotBeRead(), test.libraryUnreadable);
        Task<void> restore = model.tasks().start(model.restoreWorkspace());
        ASSERT_TRUE(caseBench.scheduler.runUntil([&] { return restore.isDone(); }));

        EXPECT_TRUE(caseBench.host->alerts.empty()) << "a notice, no alert";
        EXPECT_EQ(model.filmBaseApplyNotice(), test.title);
        if (test.title) {
            EXPECT_EQ(model.filmBaseApplyNoticeDetail(), test.detail);
        }
        // The restore clears both flags once it has reported them, so a later notice cannot repeat
        // the news.
        EXPECT_FALSE(model.savedFilmBaseLibraryCouldNotBeRead()) << "reported once";
        EXPECT_FALSE(model.savedFilmBaseLibraryCopyFailed());
        caseBench.scheduler.advance(4s);
        EXPECT_EQ(model.filmBaseApplyNotice(), std::nullopt) << "the timed notice ends after 4 seconds";
    }
}

TEST_F(ReadOnlySessionTest, TheTimedRestoreNoticeHandsTheSlotBackToTheStandingNotice)
{
    bench.host->alertAnswer = 0;
    // A newer version with 2 unreadable frames produces both notices, which then compete for the
    // slot.
    Task<void> restore = startRestore(loadedState(3, 1, 2));
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return restore.isDone(); }));
    EXPECT_EQ(slot(), "2 saved frames could not be read (kept untouched)") << "posted by the apply, first";
    ASSERT_TRUE(model().standingWorkspaceNotice());

    // One millisecond before the 4 s are over the timed notice still holds the slot; the next one
    // hands it over.
    bench.scheduler.advance(3999ms);
    EXPECT_EQ(slot(), "2 saved frames could not be read (kept untouched)");
    bench.scheduler.advance(1ms);
    EXPECT_EQ(slot(), newerTitle);
    // Converted to std::string first, because two character pointers cannot be joined with +.
    EXPECT_EQ(slotDetail(), std::string(newerDetail)
                                + " 2 saved frames could not be read by this version and are kept untouched.");
}

TEST_F(ReadOnlySessionTest, LeavingTheNewerModeDuringATimedNoticeEmptiesTheSlotWhenItEnds)
{
    bench.host->alertAnswer = 0;
    Task<void> restore = startRestore(loadedState(3, 1, 1));
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return restore.isDone(); }));
    // Leaves the mode in the middle of the notice: 1 s has passed and 3 s remain, which the last
    // advance uses up.
    bench.scheduler.advance(1s);

    // Drops the snapshot and the standing notice but not the timed one. When that ends there is
    // nothing to hand the slot back to, so it becomes empty and does not show the newer-version
    // title.
    model().leaveNewerWorkspaceReadOnlyMode();
    EXPECT_EQ(slot(), "1 saved frame could not be read (kept untouched)") << "the timed notice stays";
    EXPECT_FALSE(model().unsavableSessionRestoredEntries());
    bench.scheduler.advance(3s);
    EXPECT_EQ(slot(), std::nullopt);
}

// The notice tells the user to choose Clear Workspace to start over, so the command has to stay
// enabled even when nothing could be loaded into the queue.
TEST_F(ReadOnlySessionTest, ANewerSessionWithAnEmptyQueueCanStillBeCleared)
{
    bench.host->alertAnswer = 0;
    Task<void> restore = startRestore(WorkspaceStateStore::NewerUnreadable{5});
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return restore.isDone(); }));
    EXPECT_TRUE(model().jobs().empty());
    EXPECT_TRUE(model().isClearWorkspaceEnabled());
}

TEST_F(ReadOnlySessionTest, TheSnapshotIsTheQueueAsASaveWouldRecordIt)
{
    bench.makeModel();
    // The second path is the frame's raw file, which the snapshot records next to the source path.
    const brisane::Uuid a = bench.addFrame("/scans/a.tif", fs::path("/scans/a.nef"));
    const brisane::Uuid baseID = brisane::Uuid::random();
    model().modifyJobs([](WorkspaceModel::FrameList& jobs) {
        jobs[0].recipe.exposure = 0.4;
        jobs[0].recipe.qsAnalysisVersion = "qs-analysis-7";
    });
    // Two labels have names and two do not, one with no name set and one with an empty name. Only
    // the named ones reach the entry, sorted and not in the order given here.
    WorkspaceModel::PersonLabel zoe, anonymous, ada, blank;
    zoe.customName = "Zoe";
    ada.customName = "Ada";
    blank.customName = "";
    model().setPersonLabelsByJobID({{a, {zoe, anonymous, ada, blank}}});
    // The mark holds an ID and a name, and the entry is checked for the ID.
    model().setAppliedFilmBaseByJobID({{a, WorkspaceModel::AppliedFilmBaseMark{baseID, "Portra"}}});

    const WorkspaceModel::ReadOnlyWorkspaceEntries entries = model().readOnlyWorkspaceEntries();

    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].sourcePath, "/scans/a.tif");
    EXPECT_EQ(entries[0].rawPath, "/scans/a.nef");
    EXPECT_EQ(entries[0].recipe.exposure, 0.4);
    EXPECT_FALSE(entries[0].recipe.qsAnalysisVersion) << "what the pipeline clears is left out";
    EXPECT_EQ(entries[0].namedPeople, (std::vector<std::string>{"Ada", "Zoe"}));
    EXPECT_EQ(entries[0].appliedFilmBaseID, baseID);
}

TEST_F(ReadOnlySessionTest, WithTheFileLeftInPlaceTheSnapshotIsTheEmptyQueueAndAnAddedFrameCounts)
{
    bench.host->alertAnswer = 0;
    Task<void> restore = startRestore(WorkspaceStateStore::Unreadable{"/data/WorkspaceState.json", std::nullopt});
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return restore.isDone(); }));
    // The snapshot is present but empty, which is not the same as having none: without one the
    // session would count as changed from the start. Adding a frame then gives one entry against
    // zero.
    ASSERT_EQ(model().unsavableSessionRestoredEntries(), WorkspaceModel::ReadOnlyWorkspaceEntries{});
    EXPECT_FALSE(model().hasUnsavableSessionChanges());
    bench.addFrame("/scans/a.tif");
    EXPECT_TRUE(model().hasUnsavableSessionChanges());
}

}  // namespace
}  // namespace quessel
