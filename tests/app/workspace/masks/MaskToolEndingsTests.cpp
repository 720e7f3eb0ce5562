// Ending the mask tools: each ending's steps in order, what it leaves alone, that nothing is
// announced when there is nothing to end, the people session's prior layer, the range session's
// overlay and sampling generation, and which tool a starting tool ends.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/platform/Sleep.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/LongTasks.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/ModelTimeline.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/SemanticSessionFixture.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::Uuid;
using Strings = std::vector<std::string>;
using Intent = WorkspaceModel::SemanticMaskEditIntent;

using test::waitForAnHour;

// Puts the brush, the gradient placement, the range session and the people session into the model
// through its setters, calls an ending, and checks what was announced and what is left. The
// fixture's helpers open one tool each and can be combined, so a test can start with several at
// work and see which survive. Recorders and timelines are created after that set-up, since they
// should hold the ending's announcements alone. Tasks are started as long waits, and a copied
// handle shows afterwards whether the ending cancelled them.
WorkspaceModel::SemanticMaskEditingSession peopleSession(const Uuid& frame, Intent intent,
                                                         std::optional<Uuid> priorLayer)
{
    WorkspaceModel::SemanticMaskEditingSession session = test::semanticSessionWith(std::move(intent));
    session.id = Uuid::random();
    session.jobID = frame;
    session.priorSelectedLayerID = priorLayer;
    return session;
}

// Only the announcements and calls of the given names, in order.
Strings only(const Strings& events, const Strings& names)
{
    Strings kept;
    for (const std::string& event : events) {
        // Repeats are kept, so a step announced twice makes the comparison with an expected list
        // fail.
        if (std::find(names.begin(), names.end(), event) != names.end())
            kept.push_back(event);
    }
    return kept;
}

class MaskToolEndingsTest : public ::testing::Test {
protected:
    // The frame is both selected and active, and it is the first one added, which lets the helpers
    // reach its job as jobs()[0].
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
    }

    WorkspaceModel& model() { return bench.model(); }

    void paintWithTheBrush()
    {
        // No stroke is painted: the state of a recomposition under way is set directly, with the
        // frame's present recipe.
        model().setBrushRecompositionProgress(EditorBrushRecompositionProgress{
            {Uuid::random()}, frame, model().jobs()[0].recipe, Uuid::random(), false, false});
        model().setBrushRecompositionStatus(EditorBrushRecompositionStatus{"Updating the painted mask\u2026", 0.4, false});
        // A task still waiting when the ending runs. One that had already finished could not show
        // that it was cancelled.
        model().setBrushRecompositionMeterTask(model().tasks().start(waitForAnHour()));
        // The canvas tool and the active component are separate properties, so an ending has to
        // clear both; brushActive() reports either one left behind.
        model().setActiveMaskCanvasTool(EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, brushLayer, brushComponent});
        model().setActiveBrushComponentID(brushComponent);
        model().setMaskBrushNotice("Choose a brush layer first.");
        model().setMaskBrushNoticeToken(Uuid::random());
        model().setMaskBrushNoticeTask(model().tasks().start(waitForAnHour()));
    }

    void placeALinearGradient()
    {
        model().setPendingLinearPlacement(WorkspaceModel::LinearPlacement{gradientLayer, Uuid::random(), std::nullopt});
    }

    // Without a layer the session stands for one that has yet to create it. The marker, message,
    // error flag, sampling generation, slider gesture and edit date are given values as well, so
    // that a test can see each of them cleared.
    void openARangeSession(std::optional<Uuid> layer, bool createsLayer = false)
    {
        WorkspaceModel::RangeMaskEditingSession session;
        session.generation = Uuid::random();
        session.jobID = frame;
        session.layerID = layer;
        session.createsLayer = createsLayer;
        model().setRangeMaskEditing(session);
        model().setRangeMaskMarkerSourcePoint(brisane::Point{0.5, 0.5});
        model().setRangeMaskMovingContributionID(Uuid::random());
        model().setRangeMaskMessage("Click a colour in the image.");
        model().setRangeMaskMessageIsError(true);
        model().setRangeMaskSamplingGeneration(Uuid::random());
        model().setRangeMaskSliderGesture(WorkspaceModel::RangeMaskSliderGestureState{frame, true});
        model().setLastRecipeEditDate(bench.scheduler.wallClock().now());
    }

    // By default the session is to create a new layer and remembers no prior one, so ending it has
    // no selection to give back.
    void openAPeopleSession(Intent intent = {Intent::CreateLayer{}}, std::optional<Uuid> priorLayer = std::nullopt)
    {
        model().setSemanticMaskEditing(peopleSession(frame, std::move(intent), priorLayer));
        model().setSemanticAnalysisTask(model().tasks().start(waitForAnHour()));
        model().setPersonRegionAnalysisTask(model().tasks().start(waitForAnHour()));
        model().setSemanticAnalysisRunning(true);
        model().setPersonRegionPreparationRunning(true);
        // The picture's content plays no part; an overlay has to be present so that withdrawing it
        // is a change that gets announced.
        model().setMaskOverlayImage(brisane::makeImage(cv::Mat(4, 6, CV_8UC1, cv::Scalar(90)), brisane::ColorSpace::sRGB()));
    }

    bool brushActive() { return model().activeMaskCanvasTool() || model().activeBrushComponentID(); }

    test::ModelTestBench bench;
    Uuid frame;
    // These ids are not added to the frame's recipe, so the endings are tested on the tools' state
    // alone.
    Uuid brushLayer = Uuid::random();
    Uuid brushComponent = Uuid::random();
    Uuid gradientLayer = Uuid::random();
};

TEST_F(MaskToolEndingsTest, EndingTheBrushRunsItsStepsInOrderAndLeavesPlacementAndSessions)
{
    paintWithTheBrush();
    placeALinearGradient();
    openARangeSession(brushLayer);
    openAPeopleSession();
    // Copied before the ending, which empties the property; the copy is what can still be asked
    // whether the task was cancelled.
    const Task<void> noticeTask = *model().maskBrushNoticeTask();
    test::ModelTimeline timeline(model());

    model().endBrushTool();

    // The last entry is a name that must not be announced. It stays in the filter so that it would
    // show up if it were, and is cut from the expected result by end() - 1, which leaves eight
    // events of nine names.
    const Strings expected = {
        "set brushRecompositionProgress",  // 1: the recomposition cleared
        "set brushRecompositionMeterTask",
        "set brushRecompositionStatus",
        "set activeMaskCanvasTool",  // 2
        "set activeBrushComponentID",  // 3
        "set maskBrushNoticeTask",  // 4
        "set maskBrushNotice",
        "set maskBrushNoticeToken",
        "set maskBrushRingPreviewActive",  // (the canvas tool's reaction, already off: not announced)
    };
    Strings events = timeline.events();
    EXPECT_EQ(only(events, expected), Strings(expected.begin(), expected.end() - 1));
    // The filter hides names outside the list, so the total count is what catches an announcement
    // of some other property.
    EXPECT_EQ(events.size(), expected.size() - 1) << "nothing else is touched";
    EXPECT_TRUE(noticeTask.isCancelled());
    EXPECT_TRUE(model().pendingLinearPlacement());
    EXPECT_TRUE(model().rangeMaskEditing());
    EXPECT_TRUE(model().semanticMaskEditing());
}

TEST_F(MaskToolEndingsTest, EndingEveryMaskToolRunsTheEndingsInOrder)
{
    paintWithTheBrush();
    placeALinearGradient();
    openARangeSession(brushLayer);
    openAPeopleSession();
    // Stands for renders held back during a drag. The range session's ending has to clear it, and
    // the order below shows that this comes after the placement is gone.
    model().setParkedQuietPoint(frame);
    test::ModelTimeline timeline(model());

    model().endMaskEditingTools();

    // A selection of the announcements, enough to fix the order of the endings. Other properties
    // may change in between, but a listed one announced twice or out of place fails the
    // comparison.
    const Strings order = {
        "set brushRecompositionProgress", "set activeMaskCanvasTool", "set activeBrushComponentID",
        "set maskBrushNotice",             // the brush, as endBrushTool
        "set pendingLinearPlacement",      // 5: held renders wait for the range drag too
        "set rangeMaskEditing",            // 6: the range session
        "set rangeMaskSamplingGeneration", "set rangeMaskSliderGesture",
        "set parkedQuietPoint",            //    the drag ended: renders resume
        "set lastRecipeEditDate",
        "set semanticAnalysisTask",        // 7: the people session
        "set semanticMaskEditing",
    };
    EXPECT_EQ(only(timeline.events(), order), order);
    EXPECT_FALSE(brushActive());
    EXPECT_FALSE(model().pendingLinearPlacement());
    EXPECT_FALSE(model().rangeMaskEditing());
    EXPECT_FALSE(model().semanticMaskEditing());
    EXPECT_FALSE(model().brushRecompositionStatus());
}

TEST_F(MaskToolEndingsTest, WithNothingOpenTheEndingsAnnounceNothing)
{
    // The third ending is given a random layer: with no session open there is nothing to compare
    // it with, and it has to stay as quiet as the others.
    const std::function<void(WorkspaceModel&)> endings[] = {
        [](WorkspaceModel& m) { m.endBrushTool(); },
        [](WorkspaceModel& m) { m.endRangeMaskSession(); },
        [](WorkspaceModel& m) { m.endRangeMaskSessionUnlessLayer(Uuid::random()); },
        [](WorkspaceModel& m) { m.endMaskEditingTools(); },
    };
    for (std::size_t i = 0; i < std::size(endings); ++i) {
        // A fresh recorder for each ending, so the index in the message points at the one that
        // announced something.
        test::PropertyChangeRecorder recorder(model());
        endings[i](model());
        EXPECT_TRUE(recorder.changes().empty()) << "ending " << i;
    }
    // Only the recomposition goes when every tool ends: a finished stroke's line.
    model().setBrushRecompositionStatus(EditorBrushRecompositionStatus{"Painted mask updated.", 1.0, false});
    // Created after the status is set, so that change is not recorded. Progress and meter task are
    // already empty, and clearing them again announces nothing, which leaves a single change.
    test::PropertyChangeRecorder recorder(model());
    model().endMaskEditingTools();
    EXPECT_EQ(recorder.changes(), std::vector<WorkspaceProperty>{WorkspaceProperty::brushRecompositionStatus});
}

TEST_F(MaskToolEndingsTest, EndingThePeopleSessionRunsItsStepsInOrder)
{
    openAPeopleSession();
    const Task<void> analysis = *model().semanticAnalysisTask();
    const Task<void> regions = *model().personRegionAnalysisTask();
    test::ModelTimeline timeline(model());

    model().endSemanticMaskSession();

    // Compared unfiltered, so an extra announcement fails too. The overlay's run token appears
    // twice, once when the overlay is cancelled and once when it is refreshed after the session
    // has gone. No prior layer was remembered, so no selection is announced.
    const Strings expected = {
        "set semanticAnalysisTask",          // 1
        "set personRegionAnalysisTask",
        "set maskOverlayRunToken",           // 2: the overlay cancelled and withdrawn
        "set maskOverlayImage",
        "set personRegionPreparationRunning",  // 3
        "set semanticAnalysisRunning",
        "set semanticMaskEditing",           // 4
        "set maskOverlayRunToken",           // 6: refreshed (outside the mask tool: withdrawn)
    };
    EXPECT_EQ(timeline.events(), expected);
    EXPECT_TRUE(analysis.isCancelled());
    EXPECT_TRUE(regions.isCancelled());
}

TEST_F(MaskToolEndingsTest, ACancelledCreationGivesThePriorLayerBackOnlyWhenNoneIsSelectedOnItsFrame)
{
    const Uuid prior = Uuid::random();
    const Uuid chosenMeanwhile = Uuid::random();
    const Uuid other = bench.addFrame("/scans/b.tif");
    struct Case {
        const char* what;
        Intent intent;
        std::optional<Uuid> selectedNow;
        bool sameFrameActive;
        std::optional<Uuid> selectedAfter;
    };
    // The prior layer comes back only if three things hold together: the session was creating a
    // layer, no layer is selected now, and the session's frame is still active. The first row
    // meets all three, and each later row breaks one.
    const Case cases[] = {
        {"a creation cancelled", {Intent::CreateLayer{}}, std::nullopt, true, prior},
        {"a layer chosen meanwhile", {Intent::CreateLayer{}}, chosenMeanwhile, true, chosenMeanwhile},
        {"another frame active now", {Intent::CreateLayer{}}, std::nullopt, false, std::nullopt},
        {"an update cancelled", {Intent::Update{prior, Uuid::random()}}, std::nullopt, true, std::nullopt},
        {"an addition cancelled", {Intent::AddComponent{prior, brisane::MaskCombineMode::add}}, std::nullopt, true,
         std::nullopt},
    };
    for (const Case& c : cases) {
        // An earlier row may have left the other frame active. The session is opened on `frame`
        // first, and the selection and active frame are changed afterwards, as they would be while
        // it is open.
        model().setActiveJobID(frame);
        openAPeopleSession(c.intent, prior);
        model().setSelectedMaskLayerID(c.selectedNow);
        model().setActiveJobID(c.sameFrameActive ? frame : other);
        model().endSemanticMaskSession();
        EXPECT_EQ(model().selectedMaskLayerID(), c.selectedAfter) << c.what;
        EXPECT_FALSE(model().semanticMaskEditing()) << c.what;
    }
}

TEST_F(MaskToolEndingsTest, EndingARangeSessionClearsWhatItShowsAndASessionCreatingALayerShowsTheOverlayAgain)
{
    for (const bool createsLayer : {false, true}) {
        openARangeSession(std::nullopt, createsLayer);
        model().setMaskOverlayVisible(false);  // hidden while the first sample was to make the layer
        model().setParkedQuietPoint(frame);

        model().endRangeMaskSession();

        // Both rounds start with the overlay hidden and differ only in the flag: a session that
        // was creating a layer turns it on again, another leaves it as it was.
        EXPECT_EQ(model().maskOverlayVisible(), createsLayer);
        EXPECT_FALSE(model().rangeMaskEditing());
        EXPECT_FALSE(model().rangeMaskMarkerSourcePoint());
        EXPECT_FALSE(model().rangeMaskMovingContributionID());
        EXPECT_FALSE(model().rangeMaskMessage());
        EXPECT_FALSE(model().rangeMaskMessageIsError());
        EXPECT_FALSE(model().rangeMaskSamplingGeneration()) << "a sample still measured then writes nothing";
        EXPECT_FALSE(model().rangeMaskSliderGesture());
        EXPECT_FALSE(model().parkedQuietPoint()) << "the drag that ended lets renders resume";
        EXPECT_FALSE(model().lastRecipeEditDate()) << "the next edit is a step of its own";
    }
    // A marker or a message alone is ended too.
    model().setRangeMaskMessage("No colour was sampled.");
    // No session is open at this point, so an ending that returned early for lack of one would
    // leave the message standing.
    model().endRangeMaskSession();
    EXPECT_FALSE(model().rangeMaskMessage());
}

TEST_F(MaskToolEndingsTest, TheRangeSessionEndsUnlessItWorksOnTheGivenLayer)
{
    const Uuid layer = Uuid::random();
    struct Case {
        const char* what;
        std::optional<Uuid> sessionLayer;
        std::optional<Uuid> given;
        bool ends;
    };
    // The session is kept when its layer and the given one are equal, and two empty values count
    // as equal. A session without a layer therefore survives an empty argument but ends for any
    // real layer.
    const Case cases[] = {
        {"its own layer", layer, layer, false},
        {"another layer", layer, Uuid::random(), true},
        {"no layer given", layer, std::nullopt, true},
        {"a session still to create its layer, no layer given", std::nullopt, std::nullopt, false},
        {"a session still to create its layer, a layer given", std::nullopt, layer, true},
    };
    for (const Case& c : cases) {
        openARangeSession(c.sessionLayer);
        model().endRangeMaskSessionUnlessLayer(c.given);
        EXPECT_EQ(!model().rangeMaskEditing(), c.ends) << c.what;
        // Closes the sessions the row was meant to keep, so the next row starts without one.
        model().endRangeMaskSession();
    }
}

// The starting operations are written here as the calls they make to end the other tools;
// each row starts from every tool at work and checks which are left.
TEST_F(MaskToolEndingsTest, EachStartingToolEndsTheToolsItMust)
{
    using Start = std::function<void(WorkspaceModel&)>;
    // What should remain after the start. `brush` is judged by the canvas tool alone, not by the
    // active component.
    struct Left {
        bool brush, placement, range, people;
    };
    struct Case {
        const char* what;
        Start start;
        Left left;
    };
    // The range session is opened on brushLayer, so this is a different layer and the last call of
    // the "another layer chosen" row has to end that session.
    const Uuid& other = gradientLayer;
    const Case cases[] = {
        {"a people session", [](WorkspaceModel& m) {
             m.endRangeMaskSession();
             m.setPendingLinearPlacement(std::nullopt);
             m.endBrushTool();
         }, {false, false, false, true}},
        {"a range session on an existing component", [](WorkspaceModel& m) {
             m.setPendingLinearPlacement(std::nullopt);
             // Clears the component but leaves the canvas tool, which is why this row still
             // expects the brush to be left.
             m.setActiveBrushComponentID(std::nullopt);
             m.endSemanticMaskSession();
         }, {true, false, true, false}},
        {"the brush", [](WorkspaceModel& m) {
             m.endSemanticMaskSession();
             m.endRangeMaskSession();
             m.setPendingLinearPlacement(std::nullopt);
         }, {true, false, false, false}},
        {"a brush layer added", [](WorkspaceModel& m) {
             // Neither the brush nor the placement is ended here, so both are expected to remain
             // while the two sessions go.
             m.endSemanticMaskSession();
             m.endRangeMaskSession();
         }, {true, true, false, false}},
        {"a person layer added", [](WorkspaceModel& m) {
             // The range session is not ended by these calls, and neither is the placement; only
             // the people session and the brush go.
             m.endSemanticMaskSession();
             m.endBrushTool();
         }, {false, true, true, false}},
        {"another layer chosen", [&](WorkspaceModel& m) {
             m.endSemanticMaskSession();
             m.setPendingLinearPlacement(std::nullopt);  // the placement is of another layer
             m.endRangeMaskSessionUnlessLayer(other);
         }, {true, false, false, false}},
        {"the mask tool left", [](WorkspaceModel& m) { m.setActiveTool(WorkspaceModel::Tool::crop); },
         {false, false, false, false}},
    };
    for (const Case& c : cases) {
        // The last row works by leaving the mask tool, so that tool has to be the active one
        // first. It is set before the helpers open anything, so the switch itself cannot end what
        // they open.
        model().setActiveTool(WorkspaceModel::Tool::mask);
        paintWithTheBrush();
        placeALinearGradient();
        openARangeSession(brushLayer);
        openAPeopleSession();
        c.start(model());
        EXPECT_EQ(model().activeMaskCanvasTool().has_value(), c.left.brush) << c.what;
        EXPECT_EQ(model().pendingLinearPlacement().has_value(), c.left.placement) << c.what;
        EXPECT_EQ(model().rangeMaskEditing().has_value(), c.left.range) << c.what;
        EXPECT_EQ(model().semanticMaskEditing().has_value(), c.left.people) << c.what;
        // Ends whatever the row left at work, so that no tool carries over into the next row.
        model().endMaskEditingTools();
    }
}

}  // namespace
}  // namespace quessel
