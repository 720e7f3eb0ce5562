// The model's side of quitting, over fakes on the virtual clock: whether exports run, whether
// a read-only session has changes quitting would discard and the sentence that says so, asking
// a film-base apply to stop, the settle with its one 4-second deadline, and the resume after an
// abandoned quit.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/SliderRowValueBoxEdits.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/PersistedWorkspaceJob.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Phase = WorkspaceModel::WorkspaceRestorePhase;
using ExportState = brisane::ConversionExportState;
using P = WorkspaceProperty;

// Checks how the workspace model behaves around quitting by setting its state directly and reading
// back its answers. A fixture gives each test one bench and model, while the table tests build a
// fresh bench for every row so that no state carries over. Settle tests store sleeping coroutines
// in the model's task properties, call startSettle, then move the virtual clock; noteSettle
// records the answer and its time in the fixture. The settle has to be started before the clock
// moves, because its deadline counts from that moment.
constexpr const char* newerMessage =
    "This workspace was saved by a newer version of Quessel, so this session's changes can't be saved. Quitting "
    "discards them.";
// Expected when saving is off but no newer version was recorded. Both sentences are compared whole
// with the model's text, so a change of wording there has to be made here too.
constexpr const char* unreadableMessage =
    "This session's changes can't be saved, because the saved workspace could not be read. Quitting discards them.";

using test::keepResult;

// Background work that runs for `duration` unless it is cancelled.
Task<void> workFor(std::chrono::nanoseconds duration)
{
    // The settle tests rely on cancellation cutting this sleep short: work of 60 s has to end
    // while the clock still stands at the settle's start.
    co_await sleepFor(duration);
}

// The scene analysis record holds a task with a result, so workFor's Task<void> does not fit it.
// The result is left empty because the test looks only at cancellation.
Task<SceneAnalysisResult> sceneAnalysisFor(std::chrono::nanoseconds duration)
{
    co_await sleepFor(duration);
    co_return SceneAnalysisResult{};
}

// A value box typed into for the length of a scope.
struct ValueBoxEdit {
    // Neither call takes a model, so the editing state lies outside any single bench. The
    // destructor has to end the edit before the next table row, or a row that expects no changes
    // would still see a box being typed into.
    ValueBoxEdit() { sliderRow::valueBoxEditBegan(); }
    ~ValueBoxEdit() { sliderRow::valueBoxEditEnded(); }
};

// Holds one bench and the record of one settle. GoogleTest builds a new fixture object for each
// test, so the settled fields start out empty every time.
class QuitSupportTest : public ::testing::Test {
protected:
    void SetUp() override { bench.makeModel(); }
    WorkspaceModel& model() { return bench.model(); }

    // The returned handle refers to the running task, so a test can store it in a model property
    // and still ask its own copy whether the work was done or cancelled.
    Task<void> started(std::chrono::nanoseconds duration) { return model().tasks().start(workFor(duration)); }

    // Starts the settle; its answer lands in `settled` at `settledAt`.
    void startSettle()
    {
        // Read before the task starts, so the measured time covers the whole settle, including any
        // delay before the coroutine's first step.
        settleStart = bench.scheduler.now();
        settleTask = model().tasks().start(noteSettle());
    }

    // Writes into the fixture only after the settle has answered. Until then `settled` stays
    // empty, which lets a test tell a settle that is still waiting from one that answered false.
    Task<void> noteSettle()
    {
        settled = co_await model().settleForTermination();
        settledAt = bench.scheduler.now();
    }

    // A restored read-only session of the newer version with two frames.
    void restoreNewerSession()
    {
        WorkspaceStateStore::LoadedState loaded;
        // Version 3 counts as newer than this build's, which makes the restored session read-only.
        loaded.state.version = 3;
        for (const char* path : {"/scans/a.tif", "/scans/b.tif"}) {
            PersistedWorkspaceJob saved;
            saved.sourcePath = path;
            // Each frame gets one named person, so that the rename test has a label at index 0 to
            // change and later put back.
            WorkspaceModel::PersonLabel label;
            label.ordinal = 1;
            label.customName = "Ada";
            saved.personLabels = std::vector{label};
            loaded.state.jobs.push_back(saved);
        }
        bench.workspaceStore->outcome = loaded;
        // Presets the answer to the newer-version alert as button 0. The restore awaits that
        // alert, so without an answer it would not finish and the wait below would fail.
        bench.host->alertAnswer = 0;
        Task<void> restore = model().tasks().start(model().restoreWorkspace());
        // A fatal assertion leaves only this helper, not the test that called it. Callers
        // therefore assert what they need from the restored session themselves.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return restore.isDone(); }));
        ASSERT_EQ(model().jobs().size(), 2u);
    }

    // Declared first and so destroyed last: the settle's task handle goes away while the bench and
    // its scheduler still exist.
    test::ModelTestBench bench;
    // Empty while the settle waits, true when everything ended in time, false when the deadline
    // came first.
    std::optional<bool> settled;
    ContinuousInstant settleStart;
    ContinuousInstant settledAt;
    std::optional<Task<void>> settleTask;
};

// Either sign is enough by itself: a count of 1 with no frame exporting is an export, and so is a
// count of 0 with one frame at stage reading. Finished and failed exports are not.
TEST_F(QuitSupportTest, AnExportRunsWhileTheCountIsAboveZeroOrAFrameIsExporting)
{
    struct Case {
        const char* what;
        int count;
        ExportState frameState;
        bool inProgress;
    };
    const Case cases[] = {
        {"nothing", 0, ExportState::notExported(), false},
        {"an exported frame", 0, ExportState::exported(std::nullopt, std::filesystem::path("/out/a.jpg")), false},
        {"a failed export", 0, ExportState::failed("disk full"), false},
        {"a frame exporting", 0, ExportState::exporting(brisane::ExportStage::reading, 0.5), true},
        {"an export operation", 1, ExportState::notExported(), true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test::ModelTestBench caseBench;
        WorkspaceModel& model = caseBench.makeModel();
        caseBench.addFrame("/scans/a.tif");
        caseBench.addFrame("/scans/b.tif");
        // The state goes on the second frame, so a check that looked only at the first would fail
        // the exporting row.
        model.modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[1].exportState = test.frameState; });
        model.setActiveExportOperationCount(test.count);
        EXPECT_EQ(model.isExportInProgress(), test.inProgress);
    }
}

// The answer is true only when the session is read-only, its restore has completed, and something
// differs: an open value box, a queue unlike the snapshot, or no snapshot to compare with. The
// first two rows carry edits too, yet stay false because one session can save and the other is
// still restoring.
TEST_F(QuitSupportTest, UnsavableChangesOnlyInAReadOnlySessionThatRestoredAndChanged)
{
    struct Case {
        const char* what;
        bool newer;
        bool savingDisabled;
        Phase phase;
        bool typing;
        bool snapshot;
        bool frameAdded;
        bool unsavable;
    };
    const Case cases[] = {
        {"a session that saves, edited", false, false, Phase::completed, true, false, true, false},
        {"newer, still restoring", true, false, Phase::running, true, false, true, false},
        {"newer, unchanged", true, false, Phase::completed, false, true, false, false},
        {"newer, unchanged, a value box typed into", true, false, Phase::completed, true, true, false, true},
        {"newer, no snapshot", true, false, Phase::completed, false, false, false, true},
        {"newer, a frame added", true, false, Phase::completed, false, true, true, true},
        {"file left in place, unchanged", false, true, Phase::completed, false, true, false, false},
        {"file left in place, a frame added", false, true, Phase::completed, false, true, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test::ModelTestBench caseBench;
        WorkspaceModel& model = caseBench.makeModel();
        // The phase is set directly and no restore runs, so the snapshot exists only in the rows
        // that take it below.
        model.setWorkspaceRestorePhase(test.phase);
        if (test.newer)
            model.setWorkspaceSavedByNewerVersion(3);
        model.setWorkspaceSavingDisabled(test.savingDisabled);
        // Added before the snapshot, so this frame belongs to the restored queue. Only the second
        // frame, added after it, counts as a change: one entry in the snapshot against two in the
        // queue.
        caseBench.addFrame("/scans/a.tif");
        if (test.snapshot)
            model.setUnsavableSessionRestoredEntries(model.readOnlyWorkspaceEntries());
        if (test.frameAdded)
            caseBench.addFrame("/scans/b.tif");
        // Declared outside the if so that the edit lasts to the end of the iteration. An object
        // inside the if would end the edit before the expectation runs.
        std::optional<ValueBoxEdit> typing;
        if (test.typing)
            typing.emplace();
        EXPECT_EQ(model.hasUnsavableSessionChanges(), test.unsavable);
    }
}

TEST_F(QuitSupportTest, OnlyChangesASaveWouldRecordCountInAReadOnlySession)
{
    restoreNewerSession();
    ASSERT_TRUE(model().unsavableSessionRestoredEntries());
    // Frames are edited by index, but labels, the selection and the loupe baseline go by ID, so
    // both IDs are taken while the order is known.
    const brisane::Uuid a = model().jobs()[0].id();
    const brisane::Uuid b = model().jobs()[1].id();
    ASSERT_FALSE(model().hasUnsavableSessionChanges()) << "just restored";

    // Stamps the pipeline clears, an exported file and the selection are not changes.
    model().modifyJobs([](WorkspaceModel::FrameList& jobs) {
        // An analysis stamp is left out of what a save records, so setting one leaves the
        // comparison with the snapshot equal.
        jobs[0].recipe.qsAnalysisVersion = "qs-analysis-7";
        jobs[1].exportState = ExportState::exported(std::nullopt, std::filesystem::path("/out/b.jpg"));
    });
    model().selectFrames({b});
    EXPECT_FALSE(model().hasUnsavableSessionChanges());

    // The loupe's trial denoise is not an edit while its session is open.
    WorkspaceModel::LoupeSessionBaseline baseline;
    // The baseline keeps the denoise settings from before the loupe opened. With it set, the 0.6
    // written below is a trial value and does not count; once it is cleared, the same 0.6 counts
    // without any further edit.
    baseline.jobID = a;
    baseline.amount = model().jobs()[0].recipe.denoiseAmount;
    baseline.chromaOnly = model().jobs()[0].recipe.denoiseChromaOnly;
    baseline.modelVersion = model().jobs()[0].recipe.denoiseModelVersion;
    model().setLoupeSessionBaseline(baseline);
    model().modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.denoiseAmount = 0.6; });
    EXPECT_FALSE(model().hasUnsavableSessionChanges()) << "the loupe is open";
    model().setLoupeSessionBaseline(std::nullopt);
    EXPECT_TRUE(model().hasUnsavableSessionChanges()) << "the loupe closed with the amount kept";
    // Going back to the restored amount makes the session unchanged again, so changes are found by
    // comparing values and not by a flag that stays set. It also gives the next step a clean
    // start.
    model().modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.denoiseAmount = 0; });
    ASSERT_FALSE(model().hasUnsavableSessionChanges());

    // Renaming a person is a change.
    model().modifyPersonLabelsByJobID([&](auto& labels) { labels[b][0].customName = "Grace"; });
    EXPECT_TRUE(model().hasUnsavableSessionChanges());
    // Restores the old name so that the recipe edit below is the only difference left when it is
    // checked.
    model().modifyPersonLabelsByJobID([&](auto& labels) { labels[b][0].customName = "Ada"; });
    ASSERT_FALSE(model().hasUnsavableSessionChanges());

    // So is a recipe edit.
    model().modifyJobs([](WorkspaceModel::FrameList& jobs) { jobs[1].recipe.exposure = 0.3; });
    EXPECT_TRUE(model().hasUnsavableSessionChanges());
}

// A session that can be saved has no sentence at all. The two reasons are then set one after the
// other without clearing the first, so the last check sees both and shows which one wins.
TEST_F(QuitSupportTest, TheMessageSaysWhyTheSessionCannotBeSaved)
{
    EXPECT_EQ(model().unsavableSessionMessage(), std::nullopt);
    model().setWorkspaceSavingDisabled(true);
    EXPECT_EQ(model().unsavableSessionMessage(), unreadableMessage);
    model().setWorkspaceSavedByNewerVersion(3);
    EXPECT_EQ(model().unsavableSessionMessage(), newerMessage) << "the newer version's sentence comes first";
}

TEST_F(QuitSupportTest, CancelFilmBaseApplyAsksOnlyARunningApplyToStop)
{
    // Recording starts before the first call, so the zero below proves that a request with no
    // apply running announces nothing.
    test::PropertyChangeRecorder changes(model());
    model().cancelFilmBaseApply();
    EXPECT_FALSE(model().filmBaseApplyCancelled());
    EXPECT_EQ(changes.count(P::filmBaseApplyCancelled), 0);

    // Having progress is what marks an apply as running; 1 of 3 stands for one that is partly
    // done. The second cancel finds the flag already set and must not announce it again.
    model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{1, 3});
    model().cancelFilmBaseApply();
    model().cancelFilmBaseApply();
    EXPECT_TRUE(model().filmBaseApplyCancelled());
    EXPECT_EQ(changes.count(P::filmBaseApplyCancelled), 1) << "announced only when it changes";
}

TEST_F(QuitSupportTest, WithNothingRunningTheSettleAnswersTrueAtOnce)
{
    startSettle();
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(settled, true);
    EXPECT_EQ(settledAt, settleStart);
    // Answering does not end the settling state. It lasts until the quit is abandoned and
    // resumeAfterCancelledTermination clears it.
    EXPECT_TRUE(model().isSettlingForTermination());
}

// Every task would run for 60 s, far past the deadline, so an answer of true with no time passed
// is possible only if the settle cancelled them all.
TEST_F(QuitSupportTest, TheSettleCancelsTheBackgroundWorkInOrderAndWaitsForIt)
{
    const brisane::Uuid a = bench.addFrame("/scans/a.tif");
    const Task<void> pass = started(60s);
    const Task<void> denoise = started(60s);
    const Task<void> loupe = started(60s);
    const Task<void> segmentation = started(60s);
    const Task<void> semantic = started(60s);
    const Task<void> overlay = started(60s);
    const Task<void> positive = started(60s);
    const Task<void> drain = started(60s);
    const Task<void> prewarm = started(60s);
    const Task<SceneAnalysisResult> scene = model().tasks().start(sceneAnalysisFor(60s));
    model().setRenderPassTask(pass);
    model().setDenoiseProxyTask(WorkspaceModel::DenoiseTaskRecord{a, {}, brisane::Uuid::random(), denoise});
    model().setLoupeRenderTask(loupe);
    model().setSegmentationTask(WorkspaceModel::SegmentationTaskRecord{a, {}, segmentation});
    // Set to true beforehand so that the false expected later shows the settle resetting it.
    model().setSegmentationRunning(true);
    model().setSemanticAnalysisTask(semantic);
    model().setSceneAnalysisTask(WorkspaceModel::SceneAnalysisTaskRecord{a, {}, scene, nullptr});
    model().setMaskOverlayTask(overlay);
    model().setPositiveThumbnailTasks({{a, positive}});
    model().setQueueThumbnailDrainTask(drain);
    model().setPrewarmTask(prewarm);
    // Created after the setters above, so the recording holds only what the settle itself changes.
    test::PropertyChangeRecorder changes(model());

    startSettle();
    bench.scheduler.runUntilIdle();

    EXPECT_EQ(settled, true) << "every cancelled task ended at once";
    EXPECT_EQ(settledAt, settleStart);
    for (const Task<void>* task : {&pass, &denoise, &loupe, &segmentation, &semantic, &overlay, &positive, &drain,
                                   &prewarm})
        EXPECT_TRUE(task->isCancelled());
    // Checked apart from the loop because its task has a result type and cannot share an array of
    // Task<void> pointers.
    EXPECT_TRUE(scene.isCancelled());
    // The render pass and the semantic analysis are cancelled like the rest, but their properties
    // keep the finished task. That is why neither appears in the list of dropped properties below.
    EXPECT_EQ(model().renderPassTask(), pass) << "the pass's property keeps it";
    EXPECT_EQ(model().semanticAnalysisTask(), semantic);
    EXPECT_FALSE(model().loupeRenderTask());
    EXPECT_FALSE(model().segmentationRunning());
    EXPECT_TRUE(model().positiveThumbnailTasks().empty());
    // Collects each watched property at its first announcement. Later repeats and unrelated
    // changes are skipped, so the comparison tests the order in which properties were dropped and
    // not how often they were announced.
    std::vector<WorkspaceProperty> dropped;
    for (WorkspaceProperty property : changes.changes())
        if (std::ranges::find(dropped, property) == dropped.end()
            && std::ranges::count(std::vector{P::denoiseProxyTask, P::loupeRenderTask, P::segmentationTask,
                                              P::sceneAnalysisTask, P::maskOverlayTask, P::positiveThumbnailTasks,
                                              P::queueThumbnailDrainTask, P::prewarmTask},
                                  property))
            dropped.push_back(property);
    EXPECT_EQ(dropped, (std::vector{P::denoiseProxyTask, P::loupeRenderTask, P::segmentationTask, P::sceneAnalysisTask,
                                    P::maskOverlayTask, P::positiveThumbnailTasks, P::queueThumbnailDrainTask,
                                    P::prewarmTask}))
        << "dropped in the settle's order";
}

TEST_F(QuitSupportTest, AllWaitsShareOneDeadlineFourSecondsAfterTheSettleBegan)
{
    // Awaited, not cancelled: the render cycle ends after 3 s, the loads after 6 and 30 s.
    const Task<void> cycle = started(3s);
    // With a new 4 s for every wait, the wait after the cycle would run from 3 s to 7 s and see
    // this load end at 6 s. With one shared deadline the settle gives up at 4 s, while the load is
    // still running.
    const Task<void> healLoad = started(6s);
    const Task<void> denoiseLoad = started(30s);
    model().setRenderTask(cycle);
    model().setHealModelLoadTask(healLoad);
    model().setDenoiseModelLoadTask(denoiseLoad);
    model().setAnalysesInFlight(1);  // a measurement that never ends

    startSettle();
    // Stops 1 ms short of the deadline to show that the settle is still waiting; the next step
    // lands exactly on 4 s.
    bench.scheduler.advance(3999ms);
    EXPECT_FALSE(settled);
    bench.scheduler.advance(1ms);

    EXPECT_EQ(settled, false);
    EXPECT_EQ(settledAt - settleStart, 4s) << "one deadline, not one per wait";
    EXPECT_TRUE(cycle.isDone());
    EXPECT_FALSE(healLoad.isDone()) << "the late load keeps running";
    EXPECT_FALSE(healLoad.isCancelled());
    EXPECT_FALSE(denoiseLoad.isCancelled());
    // Brings the clock to 6 s, where the load ends by itself, so giving up on the wait did not
    // harm the work.
    bench.scheduler.advance(2s);
    EXPECT_TRUE(healLoad.isDone());
}

// The render task ends at 2 s, so at 2.5 s only the measurement count holds the settle back. Both
// waits have to be over before it answers.
TEST_F(QuitSupportTest, AMeasurementEndingInTimeLetsTheSettleAnswerTrue)
{
    model().setAnalysesInFlight(1);
    model().setRenderTask(started(2s));
    startSettle();
    bench.scheduler.advance(2500ms);
    EXPECT_FALSE(settled);
    model().setAnalysesInFlight(0);
    // Leaves 10 ms for the settle to notice the count reaching zero. That makes 2.51 s in all,
    // well inside the deadline.
    bench.scheduler.advance(10ms);
    EXPECT_EQ(settled, true);
}

TEST_F(QuitSupportTest, ResumingAfterAnAbandonedQuitStartsTheLiveWorkAgainOnce)
{
    const brisane::Uuid a = bench.addFrame("/scans/a.tif");
    model().selectFrames({a});
    // Lets the work caused by adding and selecting the frame finish first, so that it cannot be
    // mistaken for work the resume starts.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return bench.unfinishedTasksBesidesSaving() == 0; }));
    startSettle();
    bench.scheduler.runUntilIdle();
    ASSERT_EQ(settled, true);

    test::RenderRequestCounter renders(model());
    model().resumeAfterCancelledTermination();
    EXPECT_FALSE(model().isSettlingForTermination());
    // Checked before the scheduler runs again, so the request has to be made within the resume
    // call itself.
    EXPECT_EQ(renders.count(), 1) << "the active frame renders again";
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return bench.unfinishedTasksBesidesSaving() == 0; }));
    // Taken once the resumed work is done, since that work may ask for further renders. The second
    // resume is measured against this number and not against 1.
    const int requests = renders.count();

    // The settling state is already cleared, so this call has nothing to resume.
    model().resumeAfterCancelledTermination();
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(renders.count(), requests) << "a second resume does nothing";
}

}  // namespace
}  // namespace quessel
