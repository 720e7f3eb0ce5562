// Saving the workspace after changes, on the virtual clock over the fake store: the debounce,
// the refusals, what one frame becomes in the file, the failure notice shown once, an attempt
// handed to the store that outlives its cancelled task, and the flush at quit.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/persistence/PersistedWorkspaceJob.h"
#include "support/Gate.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Outcome = WorkspaceModel::WorkspacePersistOutcome;
using Phase = WorkspaceModel::WorkspaceRestorePhase;
using ExportState = brisane::ConversionExportState;

// The notice's title and detail are compared word for word, so a change to the model's texts has
// to be made here as well.
constexpr const char* failureTitle = "The workspace could not be saved.";
constexpr const char* failureDetail =
    "The workspace could not be saved. Your edits are still open; Quessel will keep trying.";

using test::keepResult;

// The phase is set to completed by hand and no restore runs, because in any other phase each
// attempt would be refused before it reached the store. The tests then edit frames, move the
// virtual clock and read what the fake store recorded.
class SaveSchedulingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        model().setWorkspaceRestorePhase(Phase::completed);
    }

    WorkspaceModel& model() { return bench.model(); }
    test::FakeWorkspaceStore& store() { return *bench.workspaceStore; }

    std::size_t saveCount() const { return bench.workspaceStore->saves().size(); }

    // Runs until the debounced save's task has ended (it may write on the store's queue).
    void finishWaitingSave()
    {
        // The task pointer is tested first, since there is none before the first scheduling or
        // after a flush.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().persistTask() && model().persistTask()->isDone(); }));
    }

    // Edits the first frame in place, so a frame must have been added before. It schedules nothing
    // by itself; the tests do that separately.
    void setExposure(double exposure)
    {
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.exposure = exposure; });
    }

    // Starts the task among the model's own and drives the scheduler until it has ended, while
    // keepResult puts its value into the local optional. The optional stays empty if no value
    // arrives, and comparing it with an expected outcome then fails.
    template <typename T>
    std::optional<T> run(Task<T> task)
    {
        std::optional<T> result;
        Task<void> running = model().tasks().start(keepResult(std::move(task), result));
        EXPECT_TRUE(bench.scheduler.runUntil([&] { return running.isDone(); }));
        return result;
    }

    test::ModelTestBench bench;
};

TEST_F(SaveSchedulingTest, TenEditsAHundredMillisecondsApartWriteOnceEightHundredAfterTheLast)
{
    bench.addFrame("/scans/a.tif");
    // The edits fall at 0, 100, up to 900 ms. Counted from the first edit, a save would be due at
    // 800 ms, before the loop ends, so finding none afterwards shows that each scheduling restarts
    // the wait.
    for (int edit = 0; edit < 10; ++edit) {
        if (edit > 0)
            bench.scheduler.advance(100ms);
        setExposure(edit);
        model().scheduleWorkspaceSave();
        bench.scheduler.runUntilIdle();
    }
    EXPECT_EQ(saveCount(), 0u) << "scheduling encodes and writes nothing";
    // The last edit was at 900 ms, so the write is due at 1700. Stopping 1 ms short and then
    // taking the last step pins the delay from both sides.
    bench.scheduler.advance(799ms);
    EXPECT_EQ(saveCount(), 0u);
    bench.scheduler.advance(1ms);
    finishWaitingSave();

    ASSERT_EQ(saveCount(), 1u);
    ASSERT_EQ(store().saves()[0].jobs.size(), 1u);
    EXPECT_EQ(store().saves()[0].jobs[0].recipe.exposure, 9) << "the last edit is written";
    bench.scheduler.advance(10s);
    EXPECT_EQ(saveCount(), 1u) << "no timer repeats a save";
}

TEST_F(SaveSchedulingTest, RefusedAttemptsWriteNothingAndShowNothing)
{
    struct Case {
        const char* what;
        Phase phase;
        bool savingDisabled;
        std::optional<std::int64_t> newerVersion;
        Outcome expected;
    };
    // The rows also fix the order of the checks. The second has all three obstacles and answers
    // notYetRestored, and the third has two and answers for the unreadable file, so the phase is
    // asked first, then the disabled saving, then the newer version.
    const Case cases[] = {
        {"restore not started", Phase::notStarted, false, std::nullopt, Outcome::notYetRestored},
        {"restore running", Phase::running, true, 3, Outcome::notYetRestored},
        {"unreadable file kept in place", Phase::completed, true, 3, Outcome::refusedProtectingUnreadableFile},
        {"newer version's file", Phase::completed, false, 3, Outcome::refusedNewerWorkspaceFile},
        {"nothing in the way", Phase::completed, false, std::nullopt, Outcome::saved},
    };
    bench.addFrame("/scans/a.tif");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        model().setWorkspaceRestorePhase(test.phase);
        model().setWorkspaceSavingDisabled(test.savingDisabled);
        model().setWorkspaceSavedByNewerVersion(test.newerVersion);
        // The flag is raised before each row, so finding it lowered at the end shows that this
        // very outcome cleared it.
        model().setBackgroundSaveFailureNoticed(true);
        const std::size_t before = saveCount();

        EXPECT_EQ(run(model().persistWorkspace()), test.expected);
        model().scheduleWorkspaceSave();
        bench.scheduler.advance(800ms);
        finishWaitingSave();

        // Each row makes two attempts, a direct one and a scheduled one, so the free row adds two
        // saves and a refused row adds none.
        EXPECT_EQ(saveCount(), before + (test.expected == Outcome::saved ? 2 : 0));
        EXPECT_FALSE(model().filmBaseApplyNotice());
        EXPECT_FALSE(model().backgroundSaveFailureNoticed()) << "a refusal is not a failure";
    }
}

TEST_F(SaveSchedulingTest, EachFrameBecomesOnePersistedJob)
{
    using PersistedJob = WorkspaceModel::PersistedJob;
    const brisane::Uuid baseID = brisane::Uuid::random();
    WorkspaceModel::PersonLabel label;
    label.ordinal = 2;
    label.customName = "Ada";
    struct Case {
        const char* what;
        // Changes the job itself or the model's maps kept by frame id, since person labels and
        // film-base marks are not stored in the job.
        std::function<void(brisane::NegativeConversionJob&, WorkspaceModel&)> arrange;
        std::function<void(PersistedJob&)> expect;  // changes made to the plain frame's job
    };
    const Case cases[] = {
        {"a plain frame", [](auto&, auto&) {}, [](PersistedJob&) {}},
        {"a RAW sibling and both bookmarks",
         [](brisane::NegativeConversionJob& job, WorkspaceModel&) {
             job.rawURL = "/scans/a.NEF";
             job.sourceBookmark = std::vector<std::uint8_t>{1, 2};
             job.rawBookmark = std::vector<std::uint8_t>{3};
         },
         [](PersistedJob& p) {
             p.rawPath = "/scans/a.NEF";
             p.sourceBookmark = std::vector<std::uint8_t>{1, 2};
             p.rawBookmark = std::vector<std::uint8_t>{3};
         }},
        {"exported with both files",
         [](brisane::NegativeConversionJob& job, WorkspaceModel&) {
             job.exportState = ExportState::exported(fs::path("/out/a.tif"), fs::path("/out/a.jpg"));
         },
         [](PersistedJob& p) {
             p.masterPath = "/out/a.tif";
             p.jpegPath = "/out/a.jpg";
         }},
        {"exported with only a JPEG",
         [](brisane::NegativeConversionJob& job, WorkspaceModel&) {
             job.exportState = ExportState::exported(std::nullopt, fs::path("/out/a.jpg"));
         },
         [](PersistedJob& p) { p.jpegPath = "/out/a.jpg"; }},
        {"an export running",
         [](brisane::NegativeConversionJob& job, WorkspaceModel&) {
             // A running export, like the failed one in the next row, has no finished files to
             // name, so the expected job stays the plain one.
             job.exportState = ExportState::exporting(brisane::ExportStage::reading, 0.5);
         },
         [](PersistedJob&) {}},
        {"an export failed",
         [](brisane::NegativeConversionJob& job, WorkspaceModel&) { job.exportState = ExportState::failed("no"); },
         [](PersistedJob&) {}},
        {"an empty list of person labels is written as one",
         [](brisane::NegativeConversionJob& job, WorkspaceModel& model) {
             // An entry with an empty list differs from no entry at all: the first gives a present
             // but empty optional, the second gives none.
             model.modifyPersonLabelsByJobID([&](auto& labels) { labels[job.id()] = {}; });
         },
         [](PersistedJob& p) { p.personLabels.emplace(); }},
        {"person labels and an applied film base",
         [&](brisane::NegativeConversionJob& job, WorkspaceModel& model) {
             model.modifyPersonLabelsByJobID([&](auto& labels) { labels[job.id()] = {label}; });
             model.modifyAppliedFilmBaseByJobID(
                 [&](auto& marks) { marks.insert_or_assign(job.id(), WorkspaceModel::AppliedFilmBaseMark{baseID, "Portra"}); });
         },
         [&](PersistedJob& p) {
             p.personLabels = std::vector{label};
             p.appliedFilmBaseID = baseID;
             p.appliedFilmBaseName = "Portra";
         }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        brisane::NegativeConversionJob job("/scans/a.tif");
        job.recipe.exposure = 1.5;
        // The name and the preview state are set to values that appear nowhere in the expected
        // job, so the comparison fails if either finds its way into the file.
        job.displayName = "a name that is not kept";
        job.previewState = brisane::ConversionPreviewState::adjusted();
        test.arrange(job, model());

        PersistedJob expected;
        expected.sourcePath = "/scans/a.tif";
        expected.recipe = job.recipe;
        test.expect(expected);
        EXPECT_EQ(model().persistedJob(job), expected);
        // The model is shared by all rows, so its maps are emptied before the next one.
        model().setPersonLabelsByJobID({});
        model().setAppliedFilmBaseByJobID({});
    }
}

TEST_F(SaveSchedulingTest, TheSavedStateNamesTheActiveFrameAndCarriesTheUnreadableFrames)
{
    const brisane::Uuid a = bench.addFrame("/scans/a.tif");
    bench.addFrame("/scans/b.tif");
    WorkspaceModel::UnreadableJob unreadable;
    unreadable.originalIndex = 1;
    model().setUnreadablePersistedJobs({unreadable});

    // Adding frames through the bench does not activate one, so this first save has no active
    // path; the second is made after frame a has been activated.
    EXPECT_EQ(run(model().persistWorkspace()), Outcome::saved);
    model().setActiveJobID(a);
    EXPECT_EQ(run(model().persistWorkspace()), Outcome::saved);

    ASSERT_EQ(saveCount(), 2u);
    const auto saves = store().saves();
    EXPECT_EQ(saves[0].version, 2);
    EXPECT_FALSE(saves[0].activeSourcePath) << "no active frame";
    EXPECT_EQ(saves[1].activeSourcePath, "/scans/a.tif");
    ASSERT_EQ(saves[1].jobs.size(), 2u);
    EXPECT_EQ(saves[1].jobs[1].sourcePath, "/scans/b.tif");
    // The store keeps one carried list per save, so the loop covers both.
    for (const auto& carried : store().carried())
        EXPECT_EQ(carried, std::vector{unreadable}) << "carried by every save";
}

TEST_F(SaveSchedulingTest, TheFailureNoticeShowsOnceUntilAnAttemptEndsOtherwise)
{
    bench.addFrame("/scans/a.tif");
    // One full background attempt: it sets the store's answer, schedules, lets the 800 ms pass and
    // waits for the task to end.
    auto attempt = [&](bool storeWrites) {
        store().saveAnswer = storeWrites;
        model().scheduleWorkspaceSave();
        bench.scheduler.advance(800ms);
        finishWaitingSave();
    };
    attempt(false);
    EXPECT_TRUE(model().backgroundSaveFailureNoticed());
    EXPECT_EQ(model().filmBaseApplyNotice(), failureTitle);
    EXPECT_EQ(model().filmBaseApplyNoticeDetail(), failureDetail);
    // The notice expires but the flag stays raised, and that flag is what keeps the next failure
    // silent.
    bench.scheduler.advance(4s);
    EXPECT_FALSE(model().filmBaseApplyNotice()) << "the notice lasts 4 seconds";

    attempt(false);
    EXPECT_FALSE(model().filmBaseApplyNotice()) << "a second failure in a row shows nothing";

    attempt(true);
    EXPECT_FALSE(model().backgroundSaveFailureNoticed());
    attempt(false);
    EXPECT_EQ(model().filmBaseApplyNotice(), failureTitle) << "after a success the next failure shows again";

    // The last notice has to expire first. The two attempts below take just 1.6 s, so without this
    // the final check could find the old notice and not a new one.
    bench.scheduler.advance(4s);
    model().setWorkspaceSavingDisabled(true);
    // Saving is disabled, so the attempt is refused before the store's answer of false can matter.
    attempt(false);
    EXPECT_FALSE(model().backgroundSaveFailureNoticed()) << "a refusal ends the failure too";
    model().setWorkspaceSavingDisabled(false);
    attempt(false);
    EXPECT_EQ(model().filmBaseApplyNotice(), failureTitle);
}

TEST_F(SaveSchedulingTest, AnAttemptHandedToTheStoreCompletesWhenANewerSchedulingCancelsIt)
{
    bench.addFrame("/scans/a.tif");
    test::Gate gate;
    store().saveGate = &gate;
    store().saveAnswer = false;
    setExposure(1);
    model().scheduleWorkspaceSave();
    bench.scheduler.advance(800ms);
    bench.scheduler.runUntilIdle();
    // Waits until the store is really inside the save. If the second scheduling came earlier, it
    // could cancel the first attempt before the hand-over, and nothing would be written.
    gate.awaitWaiters(1);  // the first attempt is writing

    setExposure(2);
    model().scheduleWorkspaceSave();
    gate.open();
    // The clock has not moved since the second scheduling, so its attempt is still waiting and
    // this failure can only come from the first.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().backgroundSaveFailureNoticed(); }))
        << "the cancelled attempt still reports its failure";
    EXPECT_EQ(saveCount(), 1u);
    // The answer changes only after the first failure has been seen, so the second attempt is the
    // one that succeeds.
    store().saveAnswer = true;
    bench.scheduler.advance(800ms);
    finishWaitingSave();

    const auto saves = store().saves();
    ASSERT_EQ(saves.size(), 2u);
    EXPECT_EQ(saves[0].jobs[0].recipe.exposure, 1) << "captured when the attempt began";
    EXPECT_EQ(saves[1].jobs[0].recipe.exposure, 2);
}

TEST_F(SaveSchedulingTest, TheFlushWritesAtOnceAndTheWaitingSaveNeverWrites)
{
    bench.addFrame("/scans/a.tif");
    model().scheduleWorkspaceSave();
    // Leaves 700 ms of the wait, so a save is still pending when the flush comes.
    bench.scheduler.advance(100ms);

    EXPECT_EQ(run(model().flushWorkspaceSave()), true);
    EXPECT_EQ(saveCount(), 1u);
    EXPECT_FALSE(model().persistTask());
    EXPECT_EQ(model().lastWorkspacePersistOutcome(), Outcome::saved);
    // Goes well past the moment the waiting save was due. The count stays at one, so the flush has
    // replaced that save and not just run ahead of it.
    bench.scheduler.advance(2s);
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(saveCount(), 1u);
}

TEST_F(SaveSchedulingTest, TheFlushAnswersFalseOnlyWhenTheStoreFails)
{
    struct Case {
        const char* what;
        std::optional<std::int64_t> newerVersion;
        bool storeWrites;
        bool expected;
        Outcome outcome;
    };
    // The store would fail in both rows. The first still answers true because the attempt is
    // refused before the store is asked, and a refusal does not count as a failure.
    const Case cases[] = {
        {"a newer version's workspace", 3, false, true, Outcome::refusedNewerWorkspaceFile},
        {"a failing store", std::nullopt, false, false, Outcome::failed},
    };
    bench.addFrame("/scans/a.tif");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        model().setWorkspaceSavedByNewerVersion(test.newerVersion);
        store().saveAnswer = test.storeWrites;
        const std::size_t before = saveCount();

        EXPECT_EQ(run(model().flushWorkspaceSave()), test.expected);

        EXPECT_EQ(model().lastWorkspacePersistOutcome(), test.outcome);
        // The fake store records an attempt even when it answers false, so the failing row adds
        // one save and the refused row none.
        EXPECT_EQ(saveCount(), before + (test.newerVersion ? 0 : 1));
        EXPECT_FALSE(model().filmBaseApplyNotice()) << "the flush shows no notice";
        EXPECT_FALSE(model().backgroundSaveFailureNoticed());
    }
}

}  // namespace
}  // namespace quessel
