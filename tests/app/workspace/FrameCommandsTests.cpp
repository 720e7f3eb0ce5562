// Frame commands that edit no recipe: the menu's film-base guard, Reveal Original in File
// Manager, the queue's Apply Film Base, the seed of the Export Items sheet, Clear Queue and the
// tool buttons.

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/PersistedUnreadableJob.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using brisane::Uuid;
using M = WorkspaceModel;
using Tool = M::Tool;
namespace fs = std::filesystem;

// Sends queue and menu commands to a workspace model built by the bench, then reads the answer
// from the model's properties or from what the bench's host recorded. The fixture queues a, b and
// c in that order and selects a, so a result in queue order can be told from one in the order
// given. Table tests run their cases on one model, so each case first puts back the state that an
// earlier one may have left. The Clear Queue tests build on the same fixture and answer the host's
// alert through a helper that runs the command to its end.
class FrameCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        // This frame alone gets a second path, so the reveal test can tell the .tif it was added
        // from and the .dng apart.
        a = bench.addFrame("/scans/a.tif", fs::path("/scans/a.dng"));
        b = bench.addFrame("/scans/b.tif");
        c = bench.addFrame("/scans/c.tif");
        model().selectFrames({a});
        // Work started by the selection runs out before the recorded calls are cleared; in the
        // other order its calls could land in the list a test starts with.
        bench.scheduler.runUntilIdle();
        model().clearNotYetBuiltCalls();
    }

    WorkspaceModel& model() { return bench.model(); }

    test::ModelTestBench bench;
    Uuid a;
    Uuid b;
    Uuid c;
};

// The answer is whether the selection and the pending set share a frame: {a, b} with {b} pending
// waits, {a, b} with {c} does not. An empty selection never waits, even while a is pending.
TEST_F(FrameCommandsTest, TheTargetFramesAwaitAFilmBaseOnlyWhenOneOfThemIsPending)
{
    struct Case {
        const char* what;
        M::FrameIDSet selection;
        M::FrameIDSet pending;
        bool awaits;
    };
    const Case cases[] = {
        {"nothing pending", {a, b}, {}, false},
        {"another frame pending", {a, b}, {c}, false},
        {"a selected frame pending", {a, b}, {b}, true},
        {"nothing selected", {}, {a}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        model().selectFrames(test.selection);
        model().setFilmBaseApplyPendingIDs(test.pending);
        EXPECT_EQ(model().targetFramesAwaitFilmBase(), test.awaits);
    }
}

TEST_F(FrameCommandsTest, RevealShowsTheFilesTheFramesWereAddedFromInQueueOrder)
{
    // The ids come as a set with one unknown id in it. The unknown one is skipped without stopping
    // the rest, and a comes before c because the queue, not the argument, gives the order.
    model().revealOriginalsInFileManager({c, a, Uuid::random()});
    model().revealOriginalsInFileManager({Uuid::random()});

    ASSERT_EQ(bench.host->revealed.size(), 1u) << "nothing to show, nothing asked";
    EXPECT_EQ(bench.host->revealed[0], (std::vector<fs::path>{"/scans/a.tif", "/scans/c.tif"})) << "never the RAW sibling";
}

// Ids no longer queued and repeats do not count towards the run: {b, gone, b} has a total of 1 and
// is treated like {b}, while {c, a} has a total of 2 and ends in a report.
TEST_F(FrameCommandsTest, ApplyFilmBasePassesTheIdsAsGivenAndSummarisesForOneQueuedFrame)
{
    SavedFilmBase base;
    base.id = Uuid::random();
    base.name = "Portra 400";
    base.sample = brisane::FilmBaseSample{{0.1, 0.9, 0.3, 0.08}, 0.81, 0.55, 0.33, "display-p3"};
    model().setSavedFilmBases({base});
    const Uuid gone = Uuid::random();
    struct Case {
        const char* what;
        M::FrameIDList frames;
        int total;  // 0: nothing runs
        bool summarize;
    };
    const Case cases[] = {
        {"one frame", {b}, 1, true},
        {"one frame twice and one gone", {b, gone, b}, 1, true},
        {"two frames in the order chosen", {c, a}, 2, false},
        {"no frame still queued", {gone}, 0, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The two-frame case leaves a report behind; without this reset the last case, where
        // nothing runs, would find it and fail.
        model().setFilmBaseApplyReport(std::nullopt);
        model().applySavedFilmBaseToQueuedFrames(base, test.frames);
        // Read before the scheduler runs, while a started run still has its progress. When no run
        // started, the default value stands in, and its total matches the 0 of the table.
        EXPECT_EQ(model().filmBaseApplyProgress().value_or(M::FilmBaseApplyProgress{}).total, test.total);
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().filmBaseApplyProgress(); }));
        // A run over one frame tells its outcome in a notice, a longer one in the report.
        EXPECT_EQ(model().filmBaseApplyReport().has_value(), test.total > 0 && !test.summarize);
    }
}

// Pressing the active tool turns it off even while the active frame waits. Turning one on or
// switching is refused then: with crop active and detail pressed, crop stays and a notice appears.
TEST_F(FrameCommandsTest, AToolButtonTurnsItsToolOnOrOffAndOnlyTurningOnWaitsForTheFilmBase)
{
    struct Case {
        const char* what;
        std::optional<Tool> active;
        bool pending;
        Tool pressed;
        std::optional<Tool> expected;
    };
    const Case cases[] = {
        {"on", std::nullopt, false, Tool::crop, Tool::crop},
        {"off", Tool::crop, false, Tool::crop, std::nullopt},
        {"another", Tool::crop, false, Tool::detail, Tool::detail},
        {"off while waiting", Tool::crop, true, Tool::crop, std::nullopt},
        {"on while waiting", std::nullopt, true, Tool::crop, std::nullopt},
        {"another while waiting", Tool::crop, true, Tool::detail, Tool::crop},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The pending ids of the previous case go first, so that the starting tool is set while no
        // frame waits; the case's own ids follow once the tool is in place.
        model().setFilmBaseApplyPendingIDs({});
        model().setActiveTool(test.active);
        model().setFilmBaseApplyPendingIDs(test.pending ? M::FrameIDSet{a} : M::FrameIDSet{});
        // Drops a notice left by an earlier refusal, so that the check below sees only what this
        // press caused.
        model().resetFilmBaseApplyNotice();

        model().toggleTool(test.pressed);

        EXPECT_EQ(model().activeTool(), test.expected);
        // An empty active tool differs from every pressed one, so turning on from nothing while
        // waiting counts as refused too.
        const bool refused = test.pending && test.active != test.pressed;
        EXPECT_EQ(model().filmBaseApplyNotice().has_value(), refused);
    }
}

TEST_F(FrameCommandsTest, WithoutAnActiveFrameAToolTurnsOnWhateverWaits)
{
    // Frame b does wait, but with no active frame the button is not held back by it.
    model().selectFrames({});
    model().setFilmBaseApplyPendingIDs({b});

    model().toggleTool(Tool::crop);

    EXPECT_EQ(model().activeTool(), Tool::crop);
}

TEST_F(FrameCommandsTest, ExportItemsSeedsTheSheetWithTheQueuedFramesInQueueOrder)
{
    const Uuid gone = Uuid::random();
    struct Case {
        const char* what;
        M::FrameIDSet selection;
        // Empty stands for the menu, which takes the selection instead. A list holding only gone
        // frames is not empty, so it does not fall back: with a selected, {gone} still seeds
        // nothing.
        M::FrameIDList given;
        M::FrameIDList seed;
    };
    const Case cases[] = {
        {"the given frames", {a}, {c, gone, b}, {b, c}},
        {"the menu: the selection", {c, a}, {}, {a, c}},
        {"the menu with nothing selected and no active frame", {}, {}, {}},
        {"only frames gone", {a}, {gone}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        model().selectFrames(test.selection);
        // Starting from no seed lets the check tell an empty list that was set from a command that
        // set nothing.
        model().setExportItemsSheetSeed(std::nullopt);

        model().showExportItemsSheet(test.given);

        EXPECT_EQ(model().exportItemsSheetSeed(), test.seed) << "set, even when empty";
    }
}

TEST_F(FrameCommandsTest, ExportItemsIsRefusedWhileExportingQuittingAfterExportsOrApplyingAFilmBase)
{
    const std::function<void()> refusals[] = {
        [&] { model().setActiveExportOperationCount(1); },
        [&] { model().setDeferredTerminationRequested(true); },
        [&] { model().setFilmBaseApplyProgress(M::FilmBaseApplyProgress{1, 4}); },
    };
    for (const auto& refuse : refusals) {
        // All three states are cleared before one is set, so each pass proves that its own state
        // is enough to refuse.
        model().setActiveExportOperationCount(0);
        model().setDeferredTerminationRequested(false);
        model().setFilmBaseApplyProgress(std::nullopt);
        refuse();

        model().showExportItemsSheet({a});

        // No pass sets a seed beforehand, so one found here could only come from a command that
        // was not refused.
        EXPECT_FALSE(model().exportItemsSheetSeed());
    }
}

class ClearQueueTest : public FrameCommandsTest {
protected:
    // The base set-up must come first, since it makes the model whose restore phase is then marked
    // as completed.
    void SetUp() override
    {
        FrameCommandsTest::SetUp();
        model().setWorkspaceRestorePhase(M::WorkspaceRestorePhase::completed);
    }

    // Runs Clear Queue with the host answering `button`; true when it ended.
    bool clearQueue(std::optional<std::size_t> button)
    {
        // The answer is the index of a button and has to be in place before the task starts,
        // because the alert may be answered as soon as it is asked.
        bench.host->alertAnswer = button;
        const Task<void> running = model().tasks().start(model().confirmClearQueue());
        return bench.scheduler.runUntil([&] { return running.isDone(); });
    }
};

TEST_F(ClearQueueTest, AsksAndOnlyTheFirstButtonClearsKeepingTheUnreadableSavedFrames)
{
    model().setUnreadablePersistedJobs({PersistedUnreadableJob{0, brisane::RecipeUnknownValue::string("newer")}});

    // Cancel, index 1, goes first because it must leave the three frames for the second run to
    // clear.
    ASSERT_TRUE(clearQueue(1));
    ASSERT_EQ(bench.host->alerts.size(), 1u);
    // This refers into the host's own list, so its reads all come before the second run, which can
    // add another alert.
    const ModelHost::Alert& alert = bench.host->alerts[0];
    EXPECT_EQ(alert.style, ModelHost::AlertStyle::warning);
    EXPECT_EQ(alert.message, "Are you sure you want to do this?");
    EXPECT_EQ(alert.informativeText, "This clears the entire queue and forgets every conversion setting. Your "
                                     "original scans and exported files are not touched.");
    ASSERT_EQ(alert.buttons.size(), 2u);
    EXPECT_EQ(alert.buttons[0].title, "Clear Queue");
    EXPECT_EQ(alert.buttons[1].title, "Cancel");
    EXPECT_EQ(model().jobs().size(), 3u) << "Cancel changes nothing";

    ASSERT_TRUE(clearQueue(0));
    EXPECT_TRUE(model().jobs().empty());
    EXPECT_EQ(model().unreadablePersistedJobs().size(), 1u) << "Clear Queue keeps them";
}

TEST_F(ClearQueueTest, AnEmptyQueueAsksNothingAndANewerWorkspaceAsksItsOwnQuestion)
{
    model().setWorkspaceSavedByNewerVersion(3);
    ASSERT_TRUE(clearQueue(1));
    ASSERT_EQ(bench.host->alerts.size(), 1u);
    EXPECT_EQ(bench.host->alerts[0].message, "Clear the queue and remove the saved workspace?");
    EXPECT_EQ(model().jobs().size(), 3u);

    // The newer-version mark is removed first, so that the empty queue alone decides whether
    // anything is asked.
    model().setWorkspaceSavedByNewerVersion(std::nullopt);
    model().forgetRemovedFrames({a, b, c}, true);
    // The count stays at the one alert from the first half of the test; the command still has to
    // end without an answer being needed.
    ASSERT_TRUE(clearQueue(0));
    EXPECT_EQ(bench.host->alerts.size(), 1u) << "no alert for an empty queue";
}

}  // namespace
}  // namespace quessel
