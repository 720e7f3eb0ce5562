// The status members of the model core: the standing notice about a workspace written by a
// newer version, leaving that read-only state, its alert, and whether Clear Workspace has
// anything to clear.

#include <chrono>

#include <gtest/gtest.h>

#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Notice = WorkspaceModel::StandingWorkspaceNotice;

// Checks the model's workspace status members on a fresh model that SetUp makes for each test. The
// standing notice and the film base notice share one display slot, read through
// filmBaseApplyNotice(): a running notice holds it, and a stored standing notice fills it once it
// is free. The bench's scheduler moves when a test advances or drains it, so timed notices end and
// tasks proceed at chosen points. The alert goes to the bench's host, or to a presenter if one is
// set.
class WorkspaceStatusTest : public ::testing::Test {
protected:
    void SetUp() override { bench.makeModel(); }
    WorkspaceModel& model() { return bench.model(); }

    test::ModelTestBench bench;
};

TEST_F(WorkspaceStatusTest, ClearWorkspaceIsEnabledByFramesUnreadableEntriesOrANewerFile)
{
    EXPECT_FALSE(model().isClearWorkspaceEnabled());
    bench.addFrame("/scans/a.tif");
    EXPECT_TRUE(model().isClearWorkspaceEnabled()) << "a frame";
    // The frame is removed again, or the next expectation would pass because of it and prove
    // nothing about unreadable entries.
    model().setJobs({});
    model().setUnreadablePersistedJobs({PersistedUnreadableJob{0, brisane::RecipeUnknownValue::string("?")}});
    EXPECT_TRUE(model().isClearWorkspaceEnabled()) << "an unreadable saved frame";
    model().setUnreadablePersistedJobs({});
    // Both earlier causes are gone by now, so the version number alone has to enable the command.
    model().setWorkspaceSavedByNewerVersion(3);
    EXPECT_TRUE(model().isClearWorkspaceEnabled()) << "a newer version's file";
}

TEST_F(WorkspaceStatusTest, TheStandingNoticeWaitsForARunningFilmBaseNotice)
{
    // Posted before the standing notice so that the slot is already taken when that one arrives.
    model().postFilmBaseApplyNotice("Film base applied", "Portra 400 was applied to 3 frames.");
    model().setStandingWorkspaceNotice(Notice{"Read-only workspace", "Changes will not be saved."});
    EXPECT_EQ(model().standingWorkspaceNotice(), (Notice{"Read-only workspace", "Changes will not be saved."}));
    EXPECT_EQ(model().filmBaseApplyNotice(), "Film base applied") << "stored, not shown";
    bench.scheduler.advance(4s);
    EXPECT_EQ(model().filmBaseApplyNotice(), "Read-only workspace") << "shown when the running notice ends";
    EXPECT_EQ(model().filmBaseApplyNoticeDetail(), "Changes will not be saved.");

    // What shows now is the earlier standing notice, not a timed one, so the replacement needs no
    // advance of the clock.
    model().setStandingWorkspaceNotice(Notice{"Kept untouched", "The file could not be read."});
    EXPECT_EQ(model().filmBaseApplyNotice(), "Kept untouched") << "no running notice: shown at once";
    model().setStandingWorkspaceNotice(std::nullopt);
    EXPECT_FALSE(model().filmBaseApplyNotice());
    EXPECT_FALSE(model().filmBaseApplyNoticeDetail());
}

TEST_F(WorkspaceStatusTest, LeavingTheReadOnlyStateDropsTheStandingNotice)
{
    model().setWorkspaceSavedByNewerVersion(3);
    // A default entries value still counts as present, so the check below can tell it from one
    // that was dropped.
    model().setUnsavableSessionRestoredEntries(WorkspaceModel::ReadOnlyWorkspaceEntries{});
    model().setStandingWorkspaceNotice(Notice{"Read-only workspace", "detail"});

    model().leaveNewerWorkspaceReadOnlyMode();
    EXPECT_FALSE(model().workspaceSavedByNewerVersion());
    EXPECT_FALSE(model().unsavableSessionRestoredEntries());
    EXPECT_FALSE(model().standingWorkspaceNotice());
    EXPECT_FALSE(model().filmBaseApplyNotice());
}

TEST_F(WorkspaceStatusTest, LeavingTheReadOnlyStateKeepsARunningFilmBaseNotice)
{
    model().setWorkspaceSavedByNewerVersion(3);
    model().setStandingWorkspaceNotice(Notice{"Read-only workspace", "detail"});
    // The timed notice takes the slot although the standing one was already showing there; the
    // standing one stays stored behind it.
    model().postFilmBaseApplyNotice("Settings pasted", std::nullopt);
    model().leaveNewerWorkspaceReadOnlyMode();
    EXPECT_EQ(model().filmBaseApplyNotice(), "Settings pasted");
    // The end of a timed notice would bring a stored standing notice back, so an empty slot here
    // shows that leaving removed the stored one too.
    bench.scheduler.advance(4s);
    EXPECT_FALSE(model().filmBaseApplyNotice()) << "and then no standing notice comes back";
}

TEST_F(WorkspaceStatusTest, LeavingWhenNotReadOnlyChangesNothing)
{
    model().setStandingWorkspaceNotice(Notice{"Kept untouched", "detail"});
    // The entries and the notice are set without a newer version number. Leaving looks at that
    // number, so neither value may be dropped here.
    model().setUnsavableSessionRestoredEntries(WorkspaceModel::ReadOnlyWorkspaceEntries{});
    model().leaveNewerWorkspaceReadOnlyMode();
    EXPECT_TRUE(model().standingWorkspaceNotice());
    EXPECT_TRUE(model().unsavableSessionRestoredEntries());
    EXPECT_EQ(model().filmBaseApplyNotice(), "Kept untouched");
}

// Sets the flag after the awaited call has returned, which lets a test see when that happens. It
// holds the model and the flag by reference, so both must outlive the task.
Task<void> showAlertAndNote(WorkspaceModel& model, std::int64_t version, bool& closed)
{
    co_await model.showNewerWorkspaceAlert(version);
    closed = true;
}

TEST_F(WorkspaceStatusTest, TheNewerVersionAlertReachesTheHost)
{
    bool closed = false;
    (void)model().tasks().start(showAlertAndNote(model(), 3, closed));
    // Runs the task up to the point where it waits for the alert's answer.
    bench.scheduler.runUntilIdle();

    ASSERT_EQ(bench.host->alerts.size(), 1u);
    const ModelHost::Alert& alert = bench.host->alerts.front();
    EXPECT_EQ(alert.style, ModelHost::AlertStyle::warning);
    EXPECT_EQ(alert.message, "This workspace was saved by a newer version of Quessel");
    EXPECT_EQ(alert.informativeText,
              "You can look at it, but changes will not be saved until you update Quessel. To start over in this "
              "version instead, choose File > Clear Workspace, which removes the newer workspace.");
    const std::vector<ModelHost::AlertButton> buttons = {{"OK", "Close this message and look at the workspace"}};
    EXPECT_EQ(alert.buttons, buttons);
    EXPECT_FALSE(closed) << "the call returns when the alert is closed";

    // Index 0 is the OK button, the one entry in the list above.
    bench.host->answerAlert(0);
    bench.scheduler.runUntilIdle();
    EXPECT_TRUE(closed);
}

TEST_F(WorkspaceStatusTest, ThePresenterTakesThePlaceOfTheAlert)
{
    std::vector<std::int64_t> presented;
    // A presenter gives no answer to wait for, so one drain of the scheduler is enough to finish
    // the call.
    model().setNewerWorkspaceAlertPresenter([&presented](std::int64_t version) { presented.push_back(version); });
    bool closed = false;
    (void)model().tasks().start(showAlertAndNote(model(), 7, closed));
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(presented, std::vector<std::int64_t>{7});
    EXPECT_TRUE(bench.host->alerts.empty());
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace quessel
