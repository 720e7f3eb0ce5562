// Preview rendering over fakes on virtual time: how render requests are scheduled against a pass
// the test holds open, the quiet point and the render meter; the render pass's reuse of its
// caches, its errors and its publication.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Brisane/io/LoaderError.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "support/Gate.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/RunUntilHeld.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Tool = WorkspaceModel::Tool;
using State = brisane::ConversionPreviewState;

// OpenCV takes rows before columns, so the height goes first: colourImage(12, 8) is 12 pixels wide
// and 8 high. Every pixel has the same value.
brisane::Image colourImage(int width, int height)
{
    return brisane::makeImage(cv::Mat(height, width, CV_8UC3, cv::Scalar(40, 120, 200)), brisane::ColorSpace::sRGB());
}

// Each test gets its own bench with two frames, of which a is active and not yet rendered. Tests
// hold a worker call at a gate, change the model meanwhile, open the gate and settle; timers move
// only when a test advances the scheduler's clock.
class PreviewRenderingTest : public ::testing::Test {
protected:
    // The model has to exist before frames are added. The order of adding matters as well: a
    // becomes jobs()[0] and b jobs()[1], and the tests rely on these indices. The recorded calls
    // are cleared last, so that setting up leaves none behind.
    void SetUp() override
    {
        bench.makeModel();
        bench.imageLoader->setImage("/scans/a.tif", colourImage(12, 8));
        bench.imageLoader->setImage("/scans/b.tif", colourImage(8, 12));
        a = bench.addFrame("/scans/a.tif");
        b = bench.addFrame("/scans/b.tif");
        model().setActiveJobID(a);
        model().clearNotYetBuiltCalls();
    }

    WorkspaceModel& model() { return bench.model(); }

    // Runs the main thread's steps until the worker calls held by `gate` have arrived there.
    void runUntilHeld(test::Gate& gate, int waiters = 1) { test::runUntilHeld(bench, gate, waiters); }
    // Runs until no pass is in flight and the cycle has nothing left but its timers.
    void settle()
    {
        // A failed ASSERT returns only from this helper, and the test itself goes on. Timers still
        // waiting are left alone, which is why tests can settle first and then step through the
        // 400 ms.
        ASSERT_TRUE(bench.scheduler.runUntil([&] { return !model().renderInFlight() && !model().isRendering(); }));
        bench.scheduler.runUntilIdle();
    }
    // How many positive-thumbnail tasks the frame got since the last look: each refresh with
    // the published preview replaces the frame's task.
    int thumbnailRefreshes(const brisane::Uuid& frame)
    {
        // The answer is 0 or 1, however many refreshes happened in between, because only the
        // frame's current task is compared with the one last seen. Looking also stores the task,
        // so a second look without a new refresh gives 0.
        auto task = model().positiveThumbnailTasks().find(frame);
        if (task == model().positiveThumbnailTasks().end() || task->second == lastPositiveTask)
            return 0;
        lastPositiveTask = task->second;
        return 1;
    }
    // Empty until the first look, and an empty optional equals no task, so the first task found
    // counts as a refresh. There is one slot for all frames, so a test should keep to one frame.
    std::optional<Task<void>> lastPositiveTask;
    static std::string callDescription(const brisane::Uuid& frame) { return frame.toString(); }

    test::ModelTestBench bench;
    brisane::Uuid a;
    brisane::Uuid b;
};

// --- Scheduling ---

TEST_F(PreviewRenderingTest, RequestsForTheFrameBeingRenderedCollapseIntoOneMorePass)
{
    // The pass is held inside the engine, so the ten requests below arrive while it is under way.
    test::Gate render;
    bench.engine->renderGate = &render;
    model().requestRender(false);
    runUntilHeld(render);
    // Token and task are kept now to be compared later: the task shows whether the pass was
    // cancelled, the token whether a new cycle replaced this one.
    const std::optional<brisane::Uuid> token = model().renderCycleToken();
    const std::optional<Task<void>> pass = model().renderPassTask();
    ASSERT_TRUE(pass);

    // Requests 0 to 8 pass false and request 9 passes true. There is one place for a pending
    // request, so the last one decides, and debounce ends up true.
    for (int request = 0; request < 10; ++request)
        model().requestRender(request == 9);  // the last one debounces

    EXPECT_FALSE(pass->isCancelled()) << "a request for the same frame never stops its pass";
    ASSERT_TRUE(model().pendingRenderRequest());
    EXPECT_TRUE(model().pendingRenderRequest()->debounce);
    render.open();
    settle();
    EXPECT_EQ(bench.engine->renderCount(), 2) << "one pass, then exactly one for the pending request";
    EXPECT_EQ(model().renderCycleToken(), token) << "the same cycle ran both";
    EXPECT_FALSE(model().pendingRenderRequest());
    EXPECT_EQ(thumbnailRefreshes(a), 0) << "the last request debounces the quiet point";
    // Virtual time makes the limit exact: nothing at 399 ms, and the refresh at 400 ms.
    bench.scheduler.advance(399ms);
    EXPECT_EQ(thumbnailRefreshes(a), 0);
    bench.scheduler.advance(1ms);
    EXPECT_EQ(thumbnailRefreshes(a), 1);
}

// Unlike a request for the same frame, which waits for its turn, one for another frame makes the
// running pass useless. The pass is cancelled at once, while the cycle and its token stay.
TEST_F(PreviewRenderingTest, ARequestForAnotherFrameCancelsThePassAndTheSameCycleGoesOn)
{
    test::Gate render;
    bench.engine->renderGate = &render;
    model().requestRender(false);
    runUntilHeld(render);
    const std::optional<brisane::Uuid> token = model().renderCycleToken();
    // A copy of the handle, because the model's own pass task will be that of b once the cycle
    // goes on.
    const Task<void> passOfA = *model().renderPassTask();

    model().setActiveJobID(b);
    model().requestRender(false);

    // Checked before the gate opens and before the scheduler runs again, so the request itself
    // must have cancelled the pass.
    EXPECT_TRUE(passOfA.isCancelled());
    render.open();
    settle();
    EXPECT_EQ(model().renderCycleToken(), token);
    EXPECT_FALSE(model().renderedPreviews().contains(a)) << "the cancelled pass publishes nothing";
    EXPECT_TRUE(model().renderedPreviews().contains(b));
    EXPECT_EQ(model().jobs()[0].previewState, State::untouched())
        << "a cancellation is no failure, and the row no longer says it converts";
    EXPECT_EQ(model().jobs()[1].previewState, State::converted());
}

// On the clock: the first request at 0 ms would refresh at 400, the second comes at 300 and is due
// at 700. At 600 there must still be no refresh, which shows that the first action was dropped,
// and at 700 there is exactly one.
TEST_F(PreviewRenderingTest, ANewRequestDuringTheDebounceStartsANewCycleAndTheOldActionNeverRuns)
{
    model().requestRender(true);
    settle();
    const std::optional<brisane::Uuid> firstToken = model().renderCycleToken();
    bench.scheduler.advance(300ms);
    model().requestRender(true);
    settle();
    EXPECT_NE(model().renderCycleToken(), firstToken);
    bench.scheduler.advance(300ms);
    EXPECT_EQ(thumbnailRefreshes(a), 0) << "the first cycle's action was due by now";
    bench.scheduler.advance(100ms);
    EXPECT_EQ(thumbnailRefreshes(a), 1);
}

// While the count of slider streams is above zero, the end of a pass only parks its frame. Each
// fall of the count is followed by a call to resume, and only the one that finds zero takes the
// parked frame and starts the 400 ms, although the request itself did not debounce.
TEST_F(PreviewRenderingTest, AQuietPointWaitsForTheDragToEndAndThenFor400ms)
{
    model().setInteractiveSliderStreamCount(2);
    model().requestRender(false);
    settle();
    EXPECT_EQ(model().parkedQuietPoint(), a);
    EXPECT_EQ(thumbnailRefreshes(a), 0);

    model().setInteractiveSliderStreamCount(1);  // one of two drags ends
    model().resumeRenderAtQuietPoint();
    EXPECT_EQ(model().parkedQuietPoint(), a) << "still dragging";

    model().setInteractiveSliderStreamCount(0);
    model().resumeRenderAtQuietPoint();
    EXPECT_FALSE(model().parkedQuietPoint());
    bench.scheduler.advance(399ms);
    EXPECT_EQ(thumbnailRefreshes(a), 0);
    bench.scheduler.advance(1ms);
    EXPECT_EQ(thumbnailRefreshes(a), 1);
}

// A thumbnail made from a preview that no longer matches the recipe, or that shows an aid such as
// the boundary, would give a wrong picture of the frame. Each case creates one such state and asks
// for the refresh.
TEST_F(PreviewRenderingTest, TheQuietPointLeavesTheThumbnailAloneWhenThePreviewIsNotOfTheCurrentRecipe)
{
    struct Case {
        const char* what;
        std::function<void(WorkspaceModel&)> change;
    };
    const Case cases[] = {
        {"the recipe changed after the publication",
         [](WorkspaceModel& m) { m.modifyJobs([](auto& jobs) { jobs[0].recipe.exposure = 0.5; }); }},
        {"the analysis boundary shows", [](WorkspaceModel& m) { m.modifyShowsAnalysisBoundary([](bool& v) { v = true; }); }},
        {"the density inset is dragged", [](WorkspaceModel& m) { m.modifyDensityInsetDragActive([](bool& v) { v = true; }); }},
        {"another frame is active", [this](WorkspaceModel& m) { m.setActiveJobID(b); }},
    };
    model().requestRender(false);
    settle();
    // The counterpart to the cases: with nothing changed the refresh does happen, and without
    // debounce it needs no advance of the clock.
    ASSERT_EQ(thumbnailRefreshes(a), 1);
    for (const Case& c : cases) {
        model().setActiveJobID(a);
        model().setShowsAnalysisBoundary(false);
        model().setDensityInsetDragActive(false);
        settle();
        model().clearNotYetBuiltCalls();
        thumbnailRefreshes(a);  // what the renders above started is not the case's
        // The scheduler is not run between the change and the refresh, so the refresh meets the
        // preview published before the change.
        c.change(model());
        model().refreshPositiveThumbnailFromPreview(a);
        EXPECT_EQ(thumbnailRefreshes(a), 0) << c.what;
    }
}

TEST_F(PreviewRenderingTest, RequestsWithoutAnActiveFrameOrWhileQuitting)
{
    // No active frame, no pass: the cycle is cancelled and everything pending goes.
    Task<void> waiting = model().tasks().start(test::waitForAnHour());
    // A task that would run for an hour is installed as the cycle, so that it can end early only
    // by cancellation. The parked frame and the pending request are set by hand as well, to show
    // that one request clears all three.
    model().setRenderTask(waiting);
    model().setParkedQuietPoint(a);
    model().setPendingRenderRequest(WorkspaceModel::PendingRenderRequest{a, true});
    model().setActiveJobID(std::nullopt);
    model().requestRender(false);
    EXPECT_TRUE(waiting.isCancelled());
    EXPECT_FALSE(model().parkedQuietPoint());
    EXPECT_FALSE(model().pendingRenderRequest());
    EXPECT_FALSE(model().renderCycleToken()) << "nothing started";

    // Quitting: not even the interaction time is recorded.
    model().setActiveJobID(a);
    // The clock has to move on first. Otherwise a wrongly recorded interaction could carry the
    // same time as the one before, and the comparison would not notice it.
    bench.scheduler.advance(1s);
    const WorkspaceModel::Date before = model().lastInteractionDate();
    model().setIsSettlingForTermination(true);
    model().requestRender(false);
    EXPECT_EQ(model().lastInteractionDate(), before);
    EXPECT_FALSE(model().renderCycleToken());

    // A parked frame that is no longer active is dropped without a confirmation.
    model().setIsSettlingForTermination(false);
    model().setParkedQuietPoint(b);
    // Emptied so that a task found after the resume could only have been started by it.
    model().setRenderTask(std::nullopt);
    model().resumeRenderAtQuietPoint();
    EXPECT_FALSE(model().parkedQuietPoint());
    EXPECT_FALSE(model().renderTask());
}

// Here a real pass is stopped halfway. The pending request is put in by hand, and the render count
// of 1 at the end shows that it was thrown away: had it survived, the cycle would have rendered a
// second time.
TEST_F(PreviewRenderingTest, WithoutAnActiveFrameDuringAPassThePassIsCancelled)
{
    test::Gate render;
    bench.engine->renderGate = &render;
    model().requestRender(false);
    runUntilHeld(render);
    const Task<void> pass = *model().renderPassTask();
    model().setPendingRenderRequest(WorkspaceModel::PendingRenderRequest{a, false});
    model().setActiveJobID(std::nullopt);
    model().requestRender(false);
    EXPECT_TRUE(pass.isCancelled());
    EXPECT_FALSE(model().pendingRenderRequest());
    render.open();
    settle();
    EXPECT_EQ(bench.engine->renderCount(), 1);
}

// A drag hides the meter, but the pass keeps a candidate with its start time. When the drag ends,
// the candidate becomes the meter unless the mouse button is still down 50 ms later.
TEST_F(PreviewRenderingTest, TheMeterOfAPassStartedDuringADragShowsWhenTheDragEnds)
{
    struct Case {
        const char* what;
        bool heldAtTheEnd;
        bool heldAfter50ms;
        bool meterShown;
    };
    const Case cases[] = {
        {"no button held", false, false, true},
        {"released within 50 ms", true, false, true},
        {"still held 50 ms later", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A frame already shown, with a measured render.
        model().setActiveJobID(a);
        model().requestRender(false);
        settle();
        // Set after settling, because a re-render of a shown frame stores its own measurement. The
        // fixed 0.25 is what the meter's window is compared with below.
        model().setMeasuredFullRenderSeconds(0.25);
        bench.host->mouseHeld = false;

        test::Gate render;
        bench.engine->renderGate = &render;
        model().setInteractiveSliderStreamCount(1);
        model().requestRender(false);
        runUntilHeld(render);
        EXPECT_FALSE(model().renderMeter()) << "no meter while dragging";
        ASSERT_TRUE(model().renderPassMeterCandidate());
        const WorkspaceModel::Date passStart = model().renderPassMeterCandidate()->startedAt;

        // Puts 30 ms between the start of the pass and the end of the drag, so a meter that began
        // with the release would show a different start time.
        bench.scheduler.advance(30ms);
        bench.host->mouseHeld = c.heldAtTheEnd;
        model().setInteractiveSliderStreamCount(0);
        model().resumeRenderAtQuietPoint();
        // The button changes after the resume and before the clock moves, so the call sees the
        // first value and the check 50 ms later sees the second.
        bench.host->mouseHeld = c.heldAfter50ms;
        bench.scheduler.advance(50ms);
        EXPECT_EQ(model().renderMeter().has_value(), c.meterShown);
        if (model().renderMeter()) {
            EXPECT_EQ(model().renderMeter()->startedAt, passStart) << "the bar starts with the pass";
            EXPECT_EQ(model().renderMeter()->window, 0.25);
        }
        render.open();
        settle();
        // The gate belongs to this round of the loop. The engine must let go of it here, or the
        // first render of the next round would use a gate that no longer exists.
        bench.engine->renderGate = nullptr;
    }
}

// --- The pass ---

TEST_F(PreviewRenderingTest, TheFirstConversionReportsItsProgressAndPublishes)
{
    // Collects the fractions in the order they are announced. The property is empty again after
    // the pass, so the value is tested before it is read.
    std::vector<double> fractions;
    QObject::connect(&model().notifier(), &WorkspaceModelNotifier::propertyChanged, [&](WorkspaceProperty property) {
        if (property == WorkspaceProperty::conversionProgress && model().conversionProgress())
            fractions.push_back(model().conversionProgress()->fraction);
    });
    model().requestRender(false);
    // The request only schedules work: until the scheduler runs, the row has not changed.
    EXPECT_EQ(model().jobs()[0].previewState, State::untouched());
    settle();
    EXPECT_EQ(fractions, (std::vector<double>{0.05, 0.4, 0.55, 0.85, 1.0}));
    EXPECT_FALSE(model().conversionProgress());
    EXPECT_EQ(model().jobs()[0].previewState, State::converted());
    EXPECT_TRUE(model().renderedPreviews().contains(a));
    ASSERT_TRUE(model().lastPublishedRender());
    // The two recipes must be equal after the analysis has stamped the stored one, because a
    // preview of a differing recipe is not used for the thumbnail.
    EXPECT_EQ(model().lastPublishedRender()->recipe, model().jobs()[0].recipe) << "the stamped recipe";
    EXPECT_EQ(model().previewLRU(), (WorkspaceModel::FrameIDList{a}));
    EXPECT_FALSE(model().isRendering());
    EXPECT_FALSE(model().measuredFullRenderSeconds()) << "a first preview is no measurement";
    EXPECT_TRUE(bench.scheduler.runUntil([&] { return model().histogram().has_value(); }));

    // A re-render of the shown frame reuses everything and is measured.
    fractions.clear();
    model().requestRender(false);
    settle();
    EXPECT_TRUE(fractions.empty()) << "no progress for a frame that has a preview";
    EXPECT_TRUE(model().measuredFullRenderSeconds());
    // Both counts run from the start of the test, so 1 means that the second pass neither decoded
    // nor analysed.
    EXPECT_EQ(bench.imageLoader->decodeCount(), 1);
    EXPECT_EQ(bench.engine->analysisCount(), 1);
}

// Each case overwrites the address noted for the cached source and renders again. Paths are
// compared by the file they lead to: /scans/x/../a.tif comes down to /scans/a.tif and keeps the
// cache, while /scans/b.tif does not.
TEST_F(PreviewRenderingTest, TheSourceIsReusedOnlyForTheSameFile)
{
    model().requestRender(false);
    settle();
    struct Case {
        const char* storedURL;
        int decodes;
    };
    const Case cases[] = {
        {"/scans/x/../a.tif", 1},  // the same file spelled otherwise
        {"/scans/./a.tif", 1},
        {"/scans/b.tif", 2},       // another file: decoded again
    };
    for (const Case& c : cases) {
        const int before = bench.imageLoader->decodeCount();
        model().modifySourcePreviewURLs([&](auto& urls) { urls[a] = c.storedURL; });
        model().requestRender(false);
        settle();
        // The table counts the first decode as well, so one is taken off: 1 means no new decode, 2
        // means one.
        EXPECT_EQ(bench.imageLoader->decodeCount() - before, c.decodes - 1) << c.storedURL;
    }
}

// The expected numbers are running totals. The first three profiles share one analysis, technical
// brings the total to 2, and going back to neutral brings it to 3, since the earlier analysis is
// not kept beside the technical one.
TEST_F(PreviewRenderingTest, OnlyTheTechnicalProfileRepeatsTheAnalysis)
{
    using Profile = brisane::QSConversionProfile;
    struct Case {
        Profile profile;
        int analyses;
    };
    const Case cases[] = {
        {Profile::neutral, 1}, {Profile::warmLab, 1}, {Profile::cleanLab, 1}, {Profile::technical, 2}, {Profile::neutral, 3},
    };
    for (const Case& c : cases) {
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.qsConversionProfile = c.profile; });
        model().requestRender(false);
        settle();
        EXPECT_EQ(bench.engine->analysisCount(), c.analyses) << toString(c.profile);
    }
}

// An analysis belongs to the film type it was started with. If the type has changed by the time
// the result arrives, storing it would pair the new recipe with an analysis made for the old one,
// so the pass ends without storing, rendering or reporting a failure.
TEST_F(PreviewRenderingTest, AFilmTypeChangedDuringTheAnalysisDropsItsResultQuietly)
{
    test::Gate analysis;
    bench.engine->analysisGate = &analysis;
    model().requestRender(false);
    runUntilHeld(analysis);
    model().modifyJobs([](auto& jobs) { jobs[0].recipe.filmType = brisane::FilmType::blackAndWhite; });
    analysis.open();
    settle();
    EXPECT_FALSE(model().analyses().contains(a));
    EXPECT_FALSE(model().renderedPreviews().contains(a));
    EXPECT_EQ(model().jobs()[0].previewState, State::untouched()) << "no failed state, and nothing converts now";
    EXPECT_EQ(bench.engine->renderCount(), 0);

    model().requestRender(false);
    settle();
    // The dropped analysis counts as well: one thrown away and one for the new film type.
    EXPECT_EQ(bench.engine->analysisCount(), 2);
    EXPECT_EQ(model().jobs()[0].previewState, State::converted());
}

TEST_F(PreviewRenderingTest, ErrorsMarkTheFrameFailedAndASuccessMarksItAdjusted)
{
    bench.imageLoader->setError("/scans/a.tif", brisane::LoaderError::unreadable("/scans/a.tif"));
    model().requestRender(false);
    settle();
    // Points into the job's state, so it is read before the next pass can replace that state.
    const brisane::ConversionPreviewState::Failed* failure = model().jobs()[0].previewState.failure();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, brisane::LoaderError::unreadable("/scans/a.tif").what());
    EXPECT_FALSE(model().isRendering());
    EXPECT_FALSE(model().conversionProgress());

    // The file can be read again, so the next pass gets past decoding and analysis and fails in
    // the render.
    bench.imageLoader->setImage("/scans/a.tif", colourImage(12, 8));
    bench.engine->setRenderError("The preview could not be made.");
    model().requestRender(false);
    settle();
    ASSERT_TRUE(model().jobs()[0].previewState.failure());
    EXPECT_EQ(model().jobs()[0].previewState.failure()->message, "The preview could not be made.");
    EXPECT_FALSE(model().renderedPreviews().contains(a));
    EXPECT_FALSE(model().renderPassPublished());
    EXPECT_TRUE(model().analyses().contains(a)) << "what the pass made before the error stays";

    bench.engine->setRenderError(std::nullopt);
    model().requestRender(false);
    settle();
    // The first preview to be published after a failure marks the row adjusted, whereas a first
    // pass without one marks it converted.
    EXPECT_EQ(model().jobs()[0].previewState, State::adjusted());
}

TEST_F(PreviewRenderingTest, APassCancelledWhileItDecodesStoresNothing)
{
    test::Gate decode;
    bench.imageLoader->fullResolutionGate = &decode;
    model().requestRender(false);
    runUntilHeld(decode);
    model().setActiveJobID(std::nullopt);
    model().requestRender(false);  // cancels the pass
    // The gate is still shut here, so the cancelled pass has to end without waiting for the decode
    // it started. The worker is let go only after the checks.
    bench.scheduler.runUntil([&] { return !model().renderInFlight(); });
    EXPECT_FALSE(model().sourcePreviews().contains(a));
    EXPECT_EQ(model().jobs()[0].previewState, State::untouched()) << "no failure, and no row left converting";
    EXPECT_FALSE(model().isRendering());
    decode.open();

    model().setActiveJobID(a);
    model().requestRender(false);
    settle();
    EXPECT_EQ(model().jobs()[0].previewState, State::converted()) << "a later pass converts the frame as ever";
}

// The frame's first pass stopped while the user went on to another frame: the row tells the truth
// at every stage the pass may be stopped in, and converts when the frame is shown again.
TEST_F(PreviewRenderingTest, AFirstPassStoppedAtAnyStageLeavesTheRowUntouched)
{
    using Bench = test::ModelTestBench;
    // Each hold function sets or clears the gate of one stage. The lambdas capture nothing, so
    // they fit a plain function pointer and get the bench as an argument.
    struct Case {
        const char* stage;
        void (*hold)(Bench&, test::Gate*);
    };
    const Case cases[] = {
        {"decoding", [](Bench& bench, test::Gate* gate) { bench.imageLoader->fullResolutionGate = gate; }},
        {"analysing", [](Bench& bench, test::Gate* gate) { bench.engine->analysisGate = gate; }},
        {"rendering", [](Bench& bench, test::Gate* gate) { bench.engine->renderGate = gate; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        // A new frame for every stage, because one used before would already have a source, an
        // analysis or a preview and would not be on its first pass.
        const brisane::Uuid first = bench.addFrame(std::string("/scans/") + c.stage + ".tif");
        bench.imageLoader->setImage(std::string("/scans/") + c.stage + ".tif", colourImage(10, 6));
        test::Gate gate;
        c.hold(bench, &gate);
        model().setActiveJobID(first);
        model().requestRender(false);
        runUntilHeld(gate);
        ASSERT_EQ(model().job(first)->previewState, State::converting());

        model().setActiveJobID(b);
        model().requestRender(false);
        // Opened before settling, since the pass for b may reach the same gate and would otherwise
        // never finish.
        gate.open();
        settle();
        EXPECT_EQ(model().job(first)->previewState, State::untouched());
        EXPECT_FALSE(model().renderedPreviews().contains(first));

        // Clears the pointer before the gate goes out of scope, and lets the second pass run
        // through.
        c.hold(bench, nullptr);
        model().setActiveJobID(first);
        model().requestRender(false);
        settle();
        EXPECT_EQ(model().job(first)->previewState, State::converted());
    }
}

// Two passes of one frame overlap. The one that is cancelled may put the row back only if no other
// pass is working on the frame, or the row would say untouched during a conversion.
TEST_F(PreviewRenderingTest, AStoppedPassLeavesTheRowConvertingWhileANewerPassOfTheFrameIsUnderWay)
{
    test::Gate decode;
    bench.imageLoader->fullResolutionGate = &decode;
    model().requestRender(false);
    runUntilHeld(decode);
    const Task<void> older = *model().renderPassTask();
    // Started directly, because a request for the frame already being rendered would only wait as
    // pending and never overlap.
    const Task<void> newer = model().tasks().start(model().runRenderPass(a, true));

    older.cancel();
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return older.isDone(); }));
    EXPECT_EQ(model().jobs()[0].previewState, State::converting()) << "the newer pass converts on";

    decode.open();
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return newer.isDone(); }));
    settle();
    EXPECT_EQ(model().jobs()[0].previewState, State::converted());
}

// The quarter turn makes the pass produce a split-view negative besides the preview. The frame
// leaves the list and the LRU order while the render is held, so the pass must notice on its
// return that nobody would ever evict what it stores.
TEST_F(PreviewRenderingTest, AFrameRemovedDuringItsRenderLeavesNoFullSizeImagesBehind)
{
    model().modifyJobs([](auto& jobs) { jobs[0].recipe.rotationDegrees = 90; });
    test::Gate render;
    bench.engine->renderGate = &render;
    model().requestRender(false);
    runUntilHeld(render);
    model().modifyJobs([&](auto& jobs) { jobs.erase(jobs.begin()); });
    model().modifyPreviewLRU([](auto& order) { order.clear(); });
    render.open();
    settle();
    EXPECT_FALSE(model().renderedPreviews().contains(a));
    EXPECT_FALSE(model().displaySourcePreviews().contains(a));
    EXPECT_FALSE(model().displaySourceTransforms().contains(a));
}

// Rotation is brought into one full turn, so -90 becomes 270 and 450 becomes 90, and straightening
// is limited to 45 degrees either way. With the crop tool active, the turn of 90 stays while the
// straightening of 10 and the crop are left out.
TEST_F(PreviewRenderingTest, TheSplitViewNegativeFollowsTheGeometry)
{
    struct Case {
        const char* what;
        std::int64_t rotation;
        double straighten;
        bool crop;
        std::optional<Tool> tool;
        std::optional<WorkspaceModel::DisplayTransform> expected;
    };
    const brisane::CGRectCodable crop(0.1, 0.1, 0.5, 0.5);
    const Case cases[] = {
        {"no geometry", 0, 0, false, std::nullopt, std::nullopt},
        {"-90 turns as 270", -90, 0, false, std::nullopt, WorkspaceModel::DisplayTransform{270, false, 0, std::nullopt}},
        {"450 turns as 90", 450, 0, false, std::nullopt, WorkspaceModel::DisplayTransform{90, false, 0, std::nullopt}},
        {"50 degrees straighten as 45", 0, 50, false, std::nullopt, WorkspaceModel::DisplayTransform{0, false, 45, std::nullopt}},
        {"-60 as -45", 0, -60, true, std::nullopt, WorkspaceModel::DisplayTransform{0, false, -45, crop}},
        {"the crop tool shows the whole frame", 90, 10, true, Tool::crop,
         WorkspaceModel::DisplayTransform{90, false, 0, std::nullopt}},
        {"back to no geometry", 0, 0, false, std::nullopt, std::nullopt},
    };
    // The cases share one model and their order counts: the last one follows cases that made a
    // negative, so it shows that an existing entry is removed, while the first shows that none is
    // made.
    for (const Case& c : cases) {
        model().setActiveTool(c.tool);
        model().modifyJobs([&](auto& jobs) {
            jobs[0].recipe.rotationDegrees = c.rotation;
            jobs[0].recipe.straightenDegrees = c.straighten;
            jobs[0].recipe.cropRect = c.crop ? std::optional(crop) : std::nullopt;
        });
        model().requestRender(false);
        settle();
        if (!c.expected) {
            EXPECT_FALSE(model().displaySourcePreviews().contains(a)) << c.what;
            EXPECT_FALSE(model().displaySourceTransforms().contains(a)) << c.what;
            continue;
        }
        ASSERT_TRUE(model().displaySourceTransforms().contains(a)) << c.what;
        EXPECT_EQ(model().displaySourceTransforms().at(a), *c.expected) << c.what;
        EXPECT_TRUE(model().displaySourcePreviews().contains(a)) << c.what;
        if (c.tool == Tool::crop) {
            EXPECT_FALSE(bench.engine->lastRenderedRecipe().cropRect) << "the engine renders the whole frame";
            EXPECT_EQ(bench.engine->lastRenderedRecipe().straightenDegrees, 0);
            EXPECT_TRUE(model().jobs()[0].recipe.cropRect) << "the stored recipe keeps its crop";
        }
    }
    // Publishing again with the same geometry keeps the negative already made.
    model().setActiveTool(std::nullopt);
    model().modifyJobs([](auto& jobs) { jobs[0].recipe.rotationDegrees = 90; });
    model().requestRender(false);
    settle();
    const brisane::Image negative = model().displaySourcePreviews().at(a);
    // Frame a is 12 by 8, so its width after a quarter turn is 8.
    EXPECT_EQ(negative.width(), 8);
    model().requestRender(false);
    settle();
    EXPECT_TRUE(model().displaySourcePreviews().at(a).isSameImage(negative));
}

TEST_F(PreviewRenderingTest, TheHistogramFollowsOnlyTheActiveFrame)
{
    model().requestRender(false);
    settle();
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().histogram().has_value(); }));
    const brisane::HistogramData first = *model().histogram();
    EXPECT_EQ(first.sampleCount, 12 * 8);

    // b renders while a computation for it would find a active: nothing is stored for b.
    model().setActiveJobID(b);
    model().requestRender(false);
    // Stops as soon as the preview of b is published instead of settling, so that a can become
    // active again before the histogram work for b is over.
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().renderedPreviews().contains(b); }));
    model().setActiveJobID(a);
    ASSERT_TRUE(bench.scheduler.runUntil([&] { return model().histogramTask() && model().histogramTask()->isDone(); }));
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(model().histogram()->sampleCount, first.sampleCount);
}

// The fixture cleared the record of calls after setting up, so anything found in it comes from
// this one pass.
TEST_F(PreviewRenderingTest, ThePassCallsNoFeatureThatIsNotBuiltYet)
{
    model().requestRender(false);
    settle();
    EXPECT_TRUE(model().notYetBuiltCalls().empty());
    EXPECT_TRUE(model().positiveThumbnailTasks().contains(a)) << "the published preview becomes the positive";
}

}  // namespace
}  // namespace quessel
