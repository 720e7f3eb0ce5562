// The selection and the active frame: which frame a new selection activates, what a change of
// active frame ends and starts, in which order, and what a mere change of selection leaves
// alone; the target frames of the frame commands.

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/engine/HistogramData.h"
#include "Brisane/model/MaskLayer.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/ModelTimeline.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/SemanticSessionFixture.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using Tool = WorkspaceModel::Tool;
using PreviewMode = WorkspaceModel::PreviewMode;
using FrameIDSet = WorkspaceModel::FrameIDSet;
using Strings = std::vector<std::string>;

using test::waitForAnHour;

// Sets nothing but the frame, which is what decides whether a session outlives a switch in these
// tests.
WorkspaceModel::RangeMaskEditingSession rangeSession(const brisane::Uuid& frame)
{
    WorkspaceModel::RangeMaskEditingSession session;
    session.jobID = frame;
    return session;
}

bool contains(const Strings& events, const std::string& event)
{
    return std::find(events.begin(), events.end(), event) != events.end();
}

// Four frames in queue order a to d. No selection is made here; tests set the one they begin with
// through startFrom.
class SelectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        for (const char* name : {"/scans/a.tif", "/scans/b.tif", "/scans/c.tif", "/scans/d.tif"})
            frames.push_back(bench.addFrame(name));
        a = frames[0];
        b = frames[1];
        c = frames[2];
        d = frames[3];
    }

    WorkspaceModel& model() { return bench.model(); }

    // The selection and active frame as a previous call left them, without activation work.
    void startFrom(const FrameIDSet& selection, std::optional<brisane::Uuid> active)
    {
        // The setters are used instead of selectFrames, so no step of an activation runs. They
        // also allow states that selecting would not produce, such as an active frame outside the
        // selection.
        model().setSelectedJobIDs(selection);
        model().setActiveJobID(active);
        model().clearNotYetBuiltCalls();
    }

    test::ModelTestBench bench;
    std::vector<brisane::Uuid> frames;
    brisane::Uuid a, b, c, d;
};

TEST_F(SelectionTest, ChoosesTheActiveFrameFromHowTheSelectionChanged)
{
    const brisane::Uuid stranger = brisane::Uuid::random();  // in no frame of the queue
    struct Case {
        const char* what;
        FrameIDSet before;
        std::optional<brisane::Uuid> activeBefore;
        FrameIDSet after;
        std::optional<brisane::Uuid> expectedActive;
    };
    // Newly selected ids decide first: from a to all four, d at index 3 is the new one furthest
    // down. Adding a to b activates a, although it stands before b. With nothing new, the active
    // frame stays if it is still selected, else the first remaining in queue order follows:
    // removing b from b, c and d gives c.
    const Case cases[] = {
        {"several added at once: the lowest in the queue", {a}, a, {a, b, d, c}, d},
        {"one added below the active frame", {b}, b, {a, b}, a},
        {"a first selection", {}, std::nullopt, {c, b}, c},
        {"the active frame kept while another is deselected", {a, b, c}, b, {b, c}, b},
        {"the active frame deselected: the first remaining in queue order", {a, b, d}, b, {a, d}, a},
        {"the active frame deselected, nothing selected before it", {b, c, d}, b, {d, c}, c},
        {"the selection cleared", {a, b}, a, {}, std::nullopt},
        {"only ids that are not queued", {}, std::nullopt, {stranger}, std::nullopt},
        // The new id is the only newly selected one and names no frame: no candidate.
        {"an unqueued id added beside the active frame", {a}, a, {a, stranger}, std::nullopt},
        {"the same selection again", {a, c}, c, {a, c}, c},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        startFrom(test.before, test.activeBefore);
        model().selectFrames(test.after);
        // The selection is stored as given, unknown ids included, while the active frame has to be
        // a queued one.
        EXPECT_EQ(model().selectedJobIDs(), test.after) << "ids not in the queue stay selected";
        EXPECT_EQ(model().activeJobID(), test.expectedActive);
    }
}

TEST_F(SelectionTest, ActivationRunsItsStepsInOrder)
{
    // The state is arranged so that several steps of the switch have something to undo: a pending
    // placement, a curve gesture, an edit date, a message with its error flag and the negative
    // view. A step with nothing to change leaves no event.
    startFrom({a}, a);
    model().setActiveTool(Tool::mask);
    model().setMaskOverlayVisible(true);
    model().setPreviewMode(PreviewMode::negative);
    model().setPendingLinearPlacement(WorkspaceModel::LinearPlacement{});
    model().setToneCurveGraphGesture(WorkspaceModel::ToneCurveGraphGestureState{a, true});
    model().setLastRecipeEditDate(bench.scheduler.wallClock().now());
    model().setFilmBaseSampleMessage("Sampled the film base.");
    model().setFilmBaseSampleMessageIsError(true);
    // Started after the preparations, whose own setters would otherwise stand at the head of the
    // list.
    test::ModelTimeline timeline(model());

    model().selectFrames({a, b});

    const Strings expected = {
        "set selectedJobIDs",
        "set activeJobID",               // 1
                                         // 2: no brush to end; 3: no range session either
        "set pendingLinearPlacement",    // 4
                                         // 5: no people or object session; 6: the mask tool stays
        "set toneCurveGraphGesture",     // 7
        "set lastRecipeEditDate",
                                         // 8: nothing parked, no boundary to show
        "set filmBaseSampleMessage",     // 9
        "set filmBaseSampleMessageIsError",
        "set previewMode",               // 10
                                         // 11: no layer to select; the shown overlay is refreshed
        "set maskOverlayRunToken",       //     and, with no layer, cleared
                                          // 12: a render cycle for the new frame
        "set pendingRenderRequest",
        "set renderCycleToken",
        "set renderTask",
                                          // 14: the save is scheduled
        "set persistTask",
    };
    // The whole list is compared, so an added, missing or moved event fails. A new activation step
    // that sets a property needs its place in the expected list.
    EXPECT_EQ(timeline.events(), expected);
    EXPECT_EQ(model().activeJobID(), b);
    EXPECT_EQ(model().previewMode(), PreviewMode::positive);
    EXPECT_FALSE(model().filmBaseSampleMessage());
    EXPECT_FALSE(model().lastRecipeEditDate());
}

TEST_F(SelectionTest, ToolsDecideTheOverlayTheLoupeAndTheNegativeView)
{
    struct Case {
        std::optional<Tool> tool;
        bool overlayVisible;
        PreviewMode expectedMode;
        Strings expectedSteps;  // in order
    };
    // The film base tool is the one here that ends in the negative view. The detail tool also
    // opens the loupe for the new frame, its baseline before its render and both after the frame's
    // render request. The save comes last in each case.
    const Case cases[] = {
        {std::nullopt, true, PreviewMode::positive, {"render", "save"}},
        {Tool::filmBase, true, PreviewMode::negative, {"render", "save"}},
        // The overlay hidden: showing it refreshes it (its own reaction); no layer clears it.
        {Tool::mask, false, PreviewMode::positive, {"overlay", "render", "save"}},
        {Tool::detail, true, PreviewMode::positive,
         {"render", "loupe baseline", "loupe render", "save"}},
    };
    // The steps followed here: a render cycle started, the overlay's run restarted, the calls
    // into the loupe and the save.
    auto steps = [](const Strings& events) {
        // Reduces the timeline to five kinds of event under short names and keeps their order.
        // Other events are dropped, so the cases do not depend on them.
        Strings kept;
        for (const std::string& event : events) {
            if (event == "set renderCycleToken")
                kept.push_back("render");
            else if (event == "set maskOverlayRunToken")
                kept.push_back("overlay");
            else if (event == "set persistTask")
                kept.push_back("save");
            else if (event == "set loupeSessionBaseline")
                kept.push_back("loupe baseline");
            else if (event == "set loupeRenderTask")
                kept.push_back("loupe render");
        }
        return kept;
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.tool ? std::string(toString(*test.tool)) : "no tool");
        startFrom({a}, a);
        model().setActiveTool(test.tool);
        model().setMaskOverlayVisible(test.overlayVisible);
        // Each case begins in the negative view, so a positive result shows that the switch reset
        // it.
        model().setPreviewMode(PreviewMode::negative);
        test::ModelTimeline timeline(model());

        model().selectFrames({b});

        EXPECT_EQ(steps(timeline.events()), test.expectedSteps);
        EXPECT_EQ(model().previewMode(), test.expectedMode);
        // The mask case is the one that begins with the overlay hidden, so there this shows that
        // the switch turned it on.
        EXPECT_TRUE(model().maskOverlayVisible());
    }
}

TEST_F(SelectionTest, AChangeOfSelectionAloneEndsNothingAndRendersNothing)
{
    struct Case {
        const char* what;
        FrameIDSet before;
        brisane::Uuid active;
        FrameIDSet after;
    };
    // In the last case c is active without being selected. Selecting it makes it a newly selected
    // frame, but it is the active one already, so no activation follows.
    const Case cases[] = {
        {"a frame that is not active deselected", {a, b}, a, {a}},
        {"the same selection again", {a, b}, b, {a, b}},
        {"the active frame, not selected, selected again", {}, c, {c}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        startFrom(test.before, test.active);
        // The session and the negative view act as witnesses: a switch of the active frame would
        // end the one and reset the other.
        model().setRangeMaskEditing(rangeSession(test.active));
        model().setPreviewMode(PreviewMode::negative);
        test::ModelTimeline timeline(model());

        model().selectFrames(test.after);

        const Strings events = timeline.events();
        // Setting an equal selection announces nothing, so the second case expects an empty
        // timeline.
        const bool selectionChanged = test.before != test.after;
        EXPECT_EQ(events, selectionChanged ? Strings{"set selectedJobIDs"} : Strings{});
        EXPECT_EQ(model().activeJobID(), test.active);
        EXPECT_EQ(model().previewMode(), PreviewMode::negative);
        EXPECT_TRUE(model().rangeMaskEditing());
    }
}

TEST_F(SelectionTest, ClearingTheSelectionDropsTheHistogramAndStillSaves)
{
    startFrom({a}, a);
    // The task cannot finish during the test, so its cancelled state comes from the change of
    // selection.
    Task<void> histogramTask = model().tasks().start(waitForAnHour());
    model().setHistogramTask(histogramTask);
    model().setHistogram(brisane::HistogramData{});
    model().clearNotYetBuiltCalls();
    test::PropertyChangeRecorder changes(model());

    model().selectFrames({});

    EXPECT_FALSE(model().activeJobID());
    EXPECT_FALSE(model().histogram());
    EXPECT_TRUE(histogramTask.isCancelled());
    const Strings calls = model().notYetBuiltCalls();
    // With no active frame there is nothing to render, yet the save still has to happen because
    // the selection itself is saved work.
    EXPECT_FALSE(contains(calls, "requestRender(debounce: false)"));
    EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 1) << "the save is scheduled";
    EXPECT_EQ(changes.count(WorkspaceProperty::rangeMaskMessage), 0) << "no session and no frame: nothing to end";
}

TEST_F(SelectionTest, AnotherActiveFrameDropsTheHistogramOfThePreviousOne)
{
    startFrom({a}, a);
    Task<void> histogramTask = model().tasks().start(waitForAnHour());
    model().setHistogramTask(histogramTask);
    model().setHistogram(brisane::HistogramData{});
    model().clearNotYetBuiltCalls();

    model().selectFrames({a, b});  // b becomes active

    EXPECT_EQ(model().activeJobID(), b);
    EXPECT_FALSE(model().histogram()) << "a's histogram is not shown for b";
    EXPECT_TRUE(histogramTask.isCancelled());

    // Only the selection changing keeps the active frame's histogram.
    model().setHistogram(brisane::HistogramData{});
    // From a and b to b alone, the active frame remains b. The histogram set just above still
    // describes it and must stay.
    model().selectFrames({b});
    EXPECT_TRUE(model().histogram());
}

TEST_F(SelectionTest, SessionsOfTheNewFrameSurviveTheSwitch)
{
    struct Case {
        const char* what;
        std::optional<brisane::Uuid> rangeFrame;
        std::optional<brisane::Uuid> semanticFrame;
        std::optional<brisane::Uuid> next;
        bool rangeEnds;
        bool semanticEnds;
    };
    // A session ends unless it belongs to the frame that becomes active. In the fourth case there
    // is no session, but the range message is cleared all the same because a frame becomes active.
    // The semantic flag is false there, as nothing exists that could end.
    const Case cases[] = {
        {"sessions of the new frame", b, b, b, false, false},
        {"sessions of the old frame", a, a, b, true, true},
        {"sessions of a third frame", c, c, b, true, true},
        {"no sessions, a frame becomes active", std::nullopt, std::nullopt, b, true, false},
        {"sessions and no frame after", a, a, std::nullopt, true, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        startFrom({a}, a);
        // The cases share one model, and a session that survived one case would still be open in
        // the next. Both sessions are therefore set or cleared explicitly.
        if (test.rangeFrame)
            model().setRangeMaskEditing(rangeSession(*test.rangeFrame));
        else
            model().setRangeMaskEditing(std::nullopt);
        if (test.semanticFrame)
            model().setSemanticMaskEditing(test::peopleSessionOn(*test.semanticFrame));
        else
            model().setSemanticMaskEditing(std::nullopt);
        // The message stands in for the range session: it is cleared together with it, and it can
        // also be checked in the case that has no session.
        model().setRangeMaskMessage("Click a colour in the image.");  // ended with the range session
        model().setActiveBrushComponentID(brisane::Uuid::random());

        model().selectFrames(test.next ? FrameIDSet{*test.next} : FrameIDSet{});

        EXPECT_EQ(!model().rangeMaskMessage(), test.rangeEnds);
        // A session is expected afterwards if the case began with one and does not end it. A case
        // without a session expects none whatever its flag says.
        EXPECT_EQ(model().semanticMaskEditing().has_value(), test.semanticFrame && !test.semanticEnds);
        EXPECT_FALSE(model().activeBrushComponentID()) << "the brush ends on every switch";
    }
}

TEST_F(SelectionTest, AWhiteBalancePickForAMaskLayerNeedsThatLayerInTheNewFrame)
{
    brisane::MaskLayer layer;
    brisane::MaskLayer otherLayer;
    model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
        // The wanted layer is second in b, so a check of the first layer alone would not find it.
        // c has a layer too, which shows that having some layer is not enough.
        jobs[1].recipe.maskLayers = {otherLayer, layer};  // b has the layer
        jobs[2].recipe.maskLayers = {otherLayer};          // c has another one only
    });
    struct Case {
        const char* what;
        WhiteBalanceEditScope target;
        std::optional<brisane::Uuid> next;
        bool toolStays;
    };
    // A pick for a layer is tied to that layer, so the tool is dropped when the next frame lacks
    // it or when there is no next frame. A pick for the whole frame has no such tie and stays in
    // both situations.
    const Case cases[] = {
        {"a layer the new frame has", WhiteBalanceEditScope::mask(layer.id), b, true},
        {"a layer the new frame lacks", WhiteBalanceEditScope::mask(layer.id), c, false},
        {"a layer, and no frame after", WhiteBalanceEditScope::mask(layer.id), std::nullopt, false},
        {"the whole frame", WhiteBalanceEditScope::global(), c, true},
        {"the whole frame, and no frame after", WhiteBalanceEditScope::global(), std::nullopt, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        startFrom({a}, a);
        // Tool and target are set again for each case, since a case in which the tool is dropped
        // leaves none for the next.
        model().setActiveTool(Tool::whiteBalance);
        model().setWhiteBalanceTarget(test.target);

        model().selectFrames(test.next ? FrameIDSet{*test.next} : FrameIDSet{});

        EXPECT_EQ(model().activeTool(), test.toolStays ? std::optional(Tool::whiteBalance) : std::nullopt);
    }
}

TEST_F(SelectionTest, TargetFramesAreTheSelectionElseTheActiveFrame)
{
    struct Case {
        FrameIDSet selection;
        std::optional<brisane::Uuid> active;
        FrameIDSet expected;
    };
    // In the first case a is active but not selected, and it is not added to the targets: a
    // selection is taken as it stands. The active frame counts when nothing is selected, and
    // without either the set is empty.
    const Case cases[] = {
        {{b, c}, a, {b, c}},
        {{}, a, {a}},
        {{}, std::nullopt, {}},
    };
    for (const Case& test : cases) {
        startFrom(test.selection, test.active);
        EXPECT_EQ(model().targetFrameIDs(), test.expected);
    }
}

}  // namespace
}  // namespace quessel
