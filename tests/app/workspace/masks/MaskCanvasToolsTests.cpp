// Layer selection, the canvas tool kept on a brush component, deleting layers and components,
// and the linear-gradient placement by a press and a release.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/segmentation/GrayMaskImage.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/ModelTimeline.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/SemanticSessionFixture.h"

namespace quessel {
namespace {

using brisane::MaskComponent;
using brisane::MaskKind;
using brisane::MaskLayer;
using brisane::Uuid;
using Strings = std::vector<std::string>;
using Tool = WorkspaceModel::Tool;

// The tests tell components apart by id, so they rely on each call giving a component with an id
// of its own, even when two calls name the same kind.
MaskComponent componentOf(MaskKind kind)
{
    return MaskComponent(kind);
}

// Takes the components by value. A test can keep its own copy of a component and still find it in
// the layer by id, because copies are expected to keep the id.
MaskLayer layerWith(std::vector<MaskComponent> components)
{
    MaskLayer layer;
    layer.exposure = 0.5;
    layer.components = std::move(components);
    return layer;
}

// Keeps the named events in the order they happened, repeats included, and drops the rest.
// Comparing the result with a list therefore checks order and number together: a name listed twice
// must have been recorded exactly twice, while unrelated events cannot fail the test.
Strings only(const Strings& events, const Strings& names)
{
    Strings kept;
    for (const std::string& event : events)
        if (std::find(names.begin(), names.end(), event) != names.end())
            kept.push_back(event);
    return kept;
}

// Gives each test a new model holding one frame that is both selected and active and has a small
// source image. The helpers write state straight into the model, so a test can build combinations,
// stale ones included, before calling the method it checks.
class MaskCanvasToolsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        model().setSelectedJobIDs({frame});
        model().setActiveJobID(frame);
        // The buffer length must match the size given after it: 8 samples for 4 by 2 pixels, all
        // of value 100.
        model().modifyProxySources([&](auto& images) {
            images[frame] = brisane::SegmentationService::grayMaskImage(std::vector<std::uint8_t>(8, 100), 4, 2);
        });
    }

    WorkspaceModel& model() { return bench.model(); }
    // Reads the recipe of the first job live. The reference points into the model, so an edit
    // changes what it shows, and an id taken from it is not a copy. Tests that need a stable id
    // keep their own layer.
    const std::vector<MaskLayer>& layers() { return model().jobs()[0].recipe.maskLayers; }
    // Replaces the whole list through modifyJobs rather than through the editing methods. The
    // tests count undo steps after calling this and expect none from it.
    void setLayers(std::vector<MaskLayer> layers)
    {
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.maskLayers = std::move(layers); });
    }
    // The ids need not exist in the recipe. The reconciling cases use that to put the tool on a
    // component or a layer that is gone.
    void brushOn(const Uuid& layer, std::optional<Uuid> component)
    {
        model().setActiveMaskCanvasTool(EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, layer, component});
    }
    // The session is opened on the fixture's frame. Without a component it names the layer alone,
    // and without either it names only the frame.
    void openRangeSession(std::optional<Uuid> layer, std::optional<Uuid> component = std::nullopt)
    {
        WorkspaceModel::RangeMaskEditingSession session;
        session.jobID = frame;
        session.layerID = layer;
        session.componentID = component;
        model().setRangeMaskEditing(session);
    }

    test::ModelTestBench bench;
    Uuid frame;
};

// --- Selecting a layer ---

TEST_F(MaskCanvasToolsTest, SelectingALayerRunsItsStepsInOrder)
{
    // One person component beside a gradient: exactly one person is what lets the chooser reopen
    // at the last step.
    MaskLayer people = layerWith({componentOf(MaskKind::person), componentOf(MaskKind::radialGradient)});
    MaskLayer other = layerWith({componentOf(MaskKind::linearGradient)});
    setLayers({people, other});
    // The people session, the placement and the range session are seeded so that the first three
    // steps have something to clear. The last two belong to the other layer, since those of the
    // selected layer would be kept.
    model().setSemanticMaskEditing(test::peopleSessionOn(frame));
    model().setPendingLinearPlacement(WorkspaceModel::LinearPlacement{other.id, other.components[0].id, std::nullopt});
    openRangeSession(other.id);
    // Hidden beforehand so that showing the overlay is a real change and leaves an event.
    model().setMaskOverlayVisible(false);
    // Attached only after the setup, so the setters called above do not appear among the events.
    test::ModelTimeline timeline(model());

    model().selectMaskLayer(people.id);

    // semanticMaskEditing stands at both ends on purpose: the old session is closed first and the
    // new one is opened last, once the layer is selected and the mask tool is active.
    const Strings expected = {
        "set semanticMaskEditing",    // 1
        "set pendingLinearPlacement",  // 2: the placement of another layer
        "set rangeMaskEditing",        // 3: the session of another layer
        "set selectedMaskLayerID",     // 4
        "set maskOverlayVisible",      // 5: shown
        "set activeTool",              // 6
        "set semanticMaskEditing",     // 7: the chooser reopened for its one person component
    };
    EXPECT_EQ(only(timeline.events(), expected), expected);
    ASSERT_TRUE(model().semanticMaskEditing());
    // get_if gives null when the intent holds another alternative, so the assertion below must
    // come before the pointer is used.
    const auto* update =
        std::get_if<WorkspaceModel::SemanticMaskEditIntent::Update>(&model().semanticMaskEditing()->intent.value);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->layerID, people.id);
    EXPECT_EQ(update->componentID, people.components[0].id);
    EXPECT_EQ(model().selectedMaskLayerID(), people.id);
    EXPECT_EQ(model().activeTool(), Tool::mask);
}

TEST_F(MaskCanvasToolsTest, SelectingKeepsWhatBelongsToTheLayerAndRefreshesTheShownOverlayOnce)
{
    MaskLayer gradient = layerWith({componentOf(MaskKind::linearGradient)});
    setLayers({gradient});
    // The tool and a first selection are settled here, so the second call below selects a layer
    // that is already selected and shows only what a repeated selection does.
    model().setActiveTool(Tool::mask);
    model().selectMaskLayer(gradient.id);
    const WorkspaceModel::LinearPlacement placement{gradient.id, gradient.components[0].id, std::nullopt};
    model().setPendingLinearPlacement(placement);
    openRangeSession(gradient.id);
    // Forgets the calls noted during the setup. Whatever is listed afterwards comes from the
    // second selection.
    model().clearNotYetBuiltCalls();
    test::PropertyChangeRecorder recorder(model());

    model().selectMaskLayer(gradient.id);

    EXPECT_EQ(model().pendingLinearPlacement(), placement);
    EXPECT_TRUE(model().rangeMaskEditing());
    EXPECT_TRUE(model().notYetBuiltCalls().empty()) << "no people session for a gradient layer";
    // The id does not change, so no change may be announced for it, yet the overlay is still
    // refreshed.
    EXPECT_EQ(recorder.count(WorkspaceProperty::selectedMaskLayerID), 0);
    // Without a source preview to draw on, a refresh withdraws the overlay: one run token.
    EXPECT_EQ(recorder.count(WorkspaceProperty::maskOverlayRunToken), 1) << "refreshed once";
}

TEST_F(MaskCanvasToolsTest, APlacementOfAnotherLayerIsDroppedAndHeldRendersResume)
{
    MaskLayer gradient = layerWith({componentOf(MaskKind::linearGradient)});
    MaskLayer other = layerWith({componentOf(MaskKind::radialGradient)});
    setLayers({gradient, other});
    // This placement already has its first point, so one that is half done is dropped as well.
    model().setPendingLinearPlacement(
        WorkspaceModel::LinearPlacement{gradient.id, gradient.components[0].id, brisane::Point{0.1, 0.1}});
    // A parked point stands for renders being held. Dropping the placement must clear it too, or
    // the frame's renders would stay held with no placement left to release them.
    model().setParkedQuietPoint(frame);
    model().selectMaskLayer(other.id);
    EXPECT_FALSE(model().pendingLinearPlacement());
    EXPECT_FALSE(model().parkedQuietPoint()) << "renders resumed";
}

TEST_F(MaskCanvasToolsTest, ThePeopleChooserReopensOnlyForALayerWithExactlyOnePersonComponent)
{
    struct Case {
        const char* what;
        std::vector<MaskKind> kinds;
        bool reopens;
    };
    // The count of person components decides, not their position or their neighbours: person in
    // the middle of three kinds reopens the chooser, two persons do not, because neither could be
    // picked over the other.
    const Case cases[] = {
        {"one person alone", {MaskKind::person}, true},
        {"one person beside other kinds", {MaskKind::brush, MaskKind::person, MaskKind::object}, true},
        {"two people", {MaskKind::person, MaskKind::person}, false},
        {"no person", {MaskKind::object}, false},
    };
    for (const Case& c : cases) {
        std::vector<MaskComponent> components;
        for (MaskKind kind : c.kinds)
            components.push_back(componentOf(kind));
        const MaskLayer layer = layerWith(components);
        setLayers({layer});
        // Closes the session left by the case before. Otherwise the chooser opened for one person
        // could pass for a reopening in the next case.
        model().setSemanticMaskEditing(std::nullopt);
        model().selectMaskLayer(layer.id);
        EXPECT_EQ(model().semanticMaskEditing().has_value(), c.reopens) << c.what;
        // The lookup must agree with the selection in each case: it gives an id exactly when the
        // chooser reopens.
        EXPECT_EQ(model().singlePersonComponentID(layer.id).has_value(), c.reopens) << c.what;
    }
    EXPECT_FALSE(model().singlePersonComponentID(Uuid::random())) << "no such layer";
}

TEST_F(MaskCanvasToolsTest, ALayerIdTheFrameDoesNotHoldIsStillStored)
{
    // The recipe has no layers here, so the id can match nothing. Selecting does not check the id
    // against the frame.
    model().setActiveTool(Tool::mask);
    const Uuid stranger = Uuid::random();
    model().selectMaskLayer(stranger);
    EXPECT_EQ(model().selectedMaskLayerID(), stranger);
}

// --- Keeping the canvas tool on a brush component ---

TEST_F(MaskCanvasToolsTest, ReconcilingKeepsMovesOrEndsTheBrush)
{
    // The candidates are tried in this order: the remembered brush component, the component the
    // tool is on, then the layer's last component if it is a brush. When none fits, the mask tools
    // end.
    MaskComponent first = componentOf(MaskKind::brush);
    MaskComponent second = componentOf(MaskKind::brush);
    MaskComponent gradient = componentOf(MaskKind::linearGradient);
    const Uuid gone = Uuid::random();
    struct Case {
        const char* what;
        std::vector<MaskComponent> components;
        std::optional<Uuid> toolComponent;
        std::optional<Uuid> chosen;
        bool layerExists;
        std::optional<Uuid> componentAfter;  // none: every mask tool ended
    };
    // In the third case the remembered id is gone, so the tool stays on second. In the fifth, both
    // ids fail and the last component is a gradient, so the tool ends although first, an earlier
    // brush, is still in the layer.
    const Case cases[] = {
        {"the remembered brush component wins", {first, second}, second.id, first.id, true, first.id},
        {"the tool already on the remembered one", {first, second}, first.id, first.id, true, first.id},
        {"the tool's component still there", {first, second}, second.id, gone, true, second.id},
        {"a trailing brush component takes the tool", {gradient, second}, gone, std::nullopt, true, second.id},
        {"the last component not a brush", {first, gradient}, gone, std::nullopt, true, std::nullopt},
        {"an emptied layer", {}, gone, std::nullopt, true, std::nullopt},
        {"the layer gone", {first}, first.id, first.id, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const MaskLayer layer = layerWith(c.components);
        setLayers(c.layerExists ? std::vector<MaskLayer>{layer} : std::vector<MaskLayer>{});
        brushOn(layer.id, c.toolComponent);
        model().setActiveBrushComponentID(c.chosen);
        // An empty placement serves as a probe. Ending every mask tool clears it, while keeping or
        // moving the brush leaves it, so the two outcomes can be told apart.
        model().setPendingLinearPlacement(WorkspaceModel::LinearPlacement{});
        model().reconcileMaskCanvasTool();
        const auto& tool = model().activeMaskCanvasTool();
        // The checks after this block read through the tool, so a case that expects none has to
        // stop here.
        if (!c.componentAfter) {
            EXPECT_FALSE(tool) << c.what;
            EXPECT_FALSE(model().pendingLinearPlacement()) << c.what << ": every mask tool ended";
            continue;
        }
        ASSERT_TRUE(tool) << c.what;
        EXPECT_EQ(tool->layerID, layer.id) << c.what;
        EXPECT_EQ(tool->componentID, c.componentAfter) << c.what;
        EXPECT_EQ(model().activeBrushComponentID(), c.chosen) << c.what << ": the remembered one is left";
        EXPECT_TRUE(model().pendingLinearPlacement()) << c.what;
    }
    // Without a tool, or a tool without a layer, nothing happens.
    model().setPendingLinearPlacement(WorkspaceModel::LinearPlacement{});
    // With no layer to look up, reconciling returns without ending anything, and the probe
    // placement survives.
    model().setActiveMaskCanvasTool(EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, std::nullopt, std::nullopt});
    model().reconcileMaskCanvasTool();
    EXPECT_TRUE(model().pendingLinearPlacement());
    // A tool on a layer of a frame no longer active ends.
    setLayers({layerWith({first})});
    brushOn(layers()[0].id, first.id);
    // The layer and its component are still in the job. Only the active frame is gone, and that
    // alone ends the tool.
    model().setActiveJobID(std::nullopt);
    model().reconcileMaskCanvasTool();
    EXPECT_FALSE(model().activeMaskCanvasTool());
}

// --- Deleting layers and components ---

TEST_F(MaskCanvasToolsTest, DeletingTheBrushLayerIsOneStepThatEndsWhatWorkedOnIt)
{
    // A brush and a gradient in one layer let the tool, the placement and the range session all
    // work on the layer that is about to go.
    MaskLayer painted = layerWith({componentOf(MaskKind::brush), componentOf(MaskKind::linearGradient)});
    MaskLayer kept = layerWith({componentOf(MaskKind::radialGradient)});
    setLayers({painted, kept});
    model().setSelectedMaskLayerID(painted.id);
    brushOn(painted.id, painted.components[0].id);
    model().setPendingLinearPlacement(WorkspaceModel::LinearPlacement{painted.id, painted.components[1].id, std::nullopt});
    openRangeSession(painted.id);
    // Given a known value so that the check after the deletion can show that it was not reset.
    model().modifyJobs([](auto& jobs) { jobs[0].previewState = brisane::ConversionPreviewState::converted(); });
    // Kept for comparison: a different token afterwards shows that the deletion started a new
    // render cycle.
    const std::optional<Uuid> cycle = model().renderCycleToken();

    model().deleteMaskLayer(painted.id);

    ASSERT_EQ(layers().size(), 1u);
    EXPECT_EQ(layers()[0].id, kept.id);
    // The layer, the tool, the placement, the session and the selection all change, but the user
    // gets a single step to undo.
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_FALSE(model().activeMaskCanvasTool());
    EXPECT_FALSE(model().pendingLinearPlacement());
    EXPECT_FALSE(model().rangeMaskEditing());
    EXPECT_EQ(model().selectedMaskLayerID(), kept.id);
    EXPECT_NE(model().renderCycleToken(), cycle);
    EXPECT_TRUE(model().persistTask());
    EXPECT_EQ(model().jobs()[0].previewState, brisane::ConversionPreviewState::converted()) << "left alone";

    // False means undo: the deleted layer is back in the recipe afterwards.
    model().undoOrRedo(false);
    EXPECT_EQ(layers().size(), 2u);
    EXPECT_FALSE(model().activeMaskCanvasTool()) << "undo brings the layer back, not the brush";
}

TEST_F(MaskCanvasToolsTest, TheSelectionMovesToTheFirstRemainingLayerOnlyWhenTheSelectedOneWent)
{
    struct Case {
        const char* what;
        std::size_t layerCount;
        std::size_t selected;
        std::size_t deleted;
        std::optional<std::size_t> selectedAfter;  // index among the original layers
    };
    // With three layers, deleting the selected index 1 leaves 0 and 2, so the selection goes to 0,
    // the first that remains and not the next one. Deleting the selected 0 gives 1. Deleting 0
    // while 2 is selected changes nothing, and deleting the only layer leaves no selection.
    const Case cases[] = {
        {"the selected middle one of three", 3, 1, 1, 0},
        {"the selected first one of three", 3, 0, 0, 1},
        {"an unselected one", 3, 2, 0, 2},
        {"the only layer", 1, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<MaskLayer> original;
        for (std::size_t i = 0; i < c.layerCount; ++i)
            original.push_back(layerWith({componentOf(MaskKind::radialGradient)}));
        setLayers(original);
        model().setSelectedMaskLayerID(original[c.selected].id);
        model().deleteMaskLayer(original[c.deleted].id);
        EXPECT_EQ(model().selectedMaskLayerID(),
                  c.selectedAfter ? std::optional<Uuid>(original[*c.selectedAfter].id) : std::nullopt)
            << c.what;
    }
}

// The layer row hands over the id it holds, and the row is given another layer while the
// deletion refreshes the panel: the ids given are read before anything changes.
TEST_F(MaskCanvasToolsTest, DeletingByAnIdThatLivesInTheRecipeStillMovesTheSelection)
{
    // Once first is erased, second sits in slot 0 and a reference to that slot's id reads second's
    // id. Comparing the selection with it then would not match first, and the selection would stay
    // on a layer that is gone. Copying the id before the erase prevents this.
    const MaskLayer first = layerWith({componentOf(MaskKind::radialGradient)});
    const MaskLayer second = layerWith({componentOf(MaskKind::linearGradient), componentOf(MaskKind::radialGradient)});
    setLayers({first, second});
    model().setSelectedMaskLayerID(first.id);
    model().deleteMaskLayer(layers()[0].id);  // the element the erase shifts the next layer into
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_EQ(layers()[0].id, second.id);
    EXPECT_EQ(model().selectedMaskLayerID(), second.id) << "the selection moved off the deleted layer";

    model().setPendingLinearPlacement(WorkspaceModel::LinearPlacement{second.id, second.components[0].id, std::nullopt});
    // Both arguments refer into the recipe. Erasing component 0 moves the radial gradient into its
    // place, so the component id has to be copied first for the placement to be recognised as
    // belonging to the deleted one.
    model().deleteMaskComponent(layers()[0].id, layers()[0].components[0].id);
    ASSERT_EQ(layers()[0].components.size(), 1u);
    EXPECT_EQ(layers()[0].components[0].id, second.components[1].id);
    EXPECT_FALSE(model().pendingLinearPlacement()) << "the deleted component's placement ended";
}

TEST_F(MaskCanvasToolsTest, DeletingAComponentMovesTheBrushAndLeavesAnEmptiedLayer)
{
    MaskComponent painted = componentOf(MaskKind::brush);
    MaskComponent trailing = componentOf(MaskKind::brush);
    MaskLayer layer = layerWith({painted, trailing});
    setLayers({layer});
    brushOn(layer.id, painted.id);
    // The session names the component as well as the layer, so deleting that component must end it
    // even though the layer stays.
    openRangeSession(layer.id, painted.id);

    model().deleteMaskComponent(layer.id, painted.id);
    EXPECT_EQ(model().activeMaskCanvasTool()->componentID, trailing.id) << "moved to the trailing brush component";
    EXPECT_FALSE(model().rangeMaskEditing());
    EXPECT_EQ(model().undoStack().size(), 1u);

    // No brush component is left to move to, so this time the tool ends, and the deletion is an
    // undo step of its own.
    model().deleteMaskComponent(layer.id, trailing.id);
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_TRUE(layers()[0].components.empty()) << "an emptied layer stays";
    EXPECT_FALSE(model().activeMaskCanvasTool());
    EXPECT_EQ(model().undoStack().size(), 2u);

    // The component id was real until the deletion above, but the layer id matches nothing.
    // Neither call may leave an empty step on the undo stack.
    model().deleteMaskComponent(Uuid::random(), trailing.id);
    model().deleteMaskLayer(Uuid::random());
    EXPECT_EQ(model().undoStack().size(), 2u) << "nothing to delete: no step";
}

TEST_F(MaskCanvasToolsTest, AWaitingFrameRefusesADeletionWithItsNotice)
{
    MaskLayer layer = layerWith({componentOf(MaskKind::radialGradient)});
    setLayers({layer});
    // A frame in this set refuses edits to its recipe, and the refusal is reported through the
    // notice checked below.
    model().setFilmBaseApplyPendingIDs({frame});
    model().deleteMaskLayer(layer.id);
    model().deleteMaskComponent(layer.id, layer.components[0].id);
    // Compares the whole list by value, so a partly applied deletion would show as well.
    EXPECT_EQ(layers(), std::vector<MaskLayer>{layer});
    EXPECT_TRUE(model().undoStack().empty());
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
}

// --- Linear placement ---

class LinearPlacementTest : public MaskCanvasToolsTest {
protected:
    void SetUp() override
    {
        // The base setup has to run first: it makes the model and the frame that the next two
        // lines write to.
        MaskCanvasToolsTest::SetUp();
        setLayers({gradientLayer});
        model().setPendingLinearPlacement(placement());
    }
    // A placement that waits for its press: the layer and component are known, the first point is
    // not. Tests also compare against it to show that nothing was stored.
    WorkspaceModel::LinearPlacement placement() const
    {
        return {gradientLayer.id, gradientLayer.components[0].id, std::nullopt};
    }
    const MaskComponent& gradient() { return layers()[0].components[0]; }

    // Built with the fixture object, before SetUp runs, and never changed by the model's edits, so
    // its ids stay valid for comparison whatever happens to the recipe.
    MaskLayer gradientLayer = layerWith({componentOf(MaskKind::linearGradient)});
};

TEST_F(LinearPlacementTest, AStalePlacementIsDroppedWhenAskedFor)
{
    EXPECT_EQ(model().validPendingLinearPlacement(), placement());
    // The layer stays but loses the component the placement names, which is enough to make the
    // placement stale.
    model().modifyJobs([](auto& jobs) { jobs[0].recipe.maskLayers[0].components.clear(); });
    model().setParkedQuietPoint(frame);
    EXPECT_FALSE(model().validPendingLinearPlacement());
    // Asking is not a pure read: it also removes the stale placement from the model and releases
    // the held renders.
    EXPECT_FALSE(model().pendingLinearPlacement());
    EXPECT_FALSE(model().parkedQuietPoint()) << "renders resumed";
}

TEST_F(LinearPlacementTest, APressPutsBothEndsOnItsPointAndAReleaseFarEnoughCompletesIt)
{
    model().startLinearGradientPlacement(0.3, 0.4);
    ASSERT_TRUE(model().pendingLinearPlacement());
    // The extra parentheses keep the comma inside the braces from being read as a separator of
    // macro arguments.
    EXPECT_EQ(model().pendingLinearPlacement()->firstSourcePoint, (brisane::Point{0.3, 0.4}));
    // One coordinate of each end is enough to show that the press moved both the start and the end
    // onto its point.
    EXPECT_EQ(gradient().startX, 0.3);
    EXPECT_EQ(gradient().endY, 0.4);

    // Once the first point is set, further presses are ignored. The gradient keeps its start at
    // 0.3 instead of jumping to 0.8.
    model().startLinearGradientPlacement(0.8, 0.8);
    EXPECT_EQ(model().pendingLinearPlacement()->firstSourcePoint, (brisane::Point{0.3, 0.4})) << "a second press";
    EXPECT_EQ(gradient().startX, 0.3);

    // The distance is measured from the press at 0.3, 0.4. A release 0.003 away counts as a click,
    // so the end stays at 0.3 and the placement waits for another release. The one 0.01 away below
    // is far enough, so the limit lies between the two.
    model().finishLinearGradientPlacement(0.303, 0.4);
    EXPECT_TRUE(model().pendingLinearPlacement()) << "0.003 away: still waiting";
    EXPECT_EQ(gradient().endX, 0.3);

    // Parked only now, so that the check at the end credits the completing release with resuming
    // the renders.
    model().setParkedQuietPoint(frame);
    model().finishLinearGradientPlacement(0.31, 0.4);
    EXPECT_FALSE(model().pendingLinearPlacement()) << "0.01 away: placed";
    EXPECT_EQ(gradient().endX, 0.31);
    EXPECT_FALSE(model().parkedQuietPoint()) << "renders resumed";
}

TEST_F(LinearPlacementTest, ARefusedEditKeepsThePlacementWaiting)
{
    model().setFilmBaseApplyPendingIDs({frame});
    model().startLinearGradientPlacement(0.3, 0.4);
    // The first point is stored only if the edit went through. Storing it after a refusal would
    // make the next press count as a second one and be ignored.
    EXPECT_EQ(model().pendingLinearPlacement(), placement()) << "no first point: the next press tries again";
    model().setFilmBaseApplyPendingIDs({});
    // The same press now succeeds and sets the first point, which the releases below need.
    model().startLinearGradientPlacement(0.3, 0.4);
    model().setFilmBaseApplyPendingIDs({frame});
    model().finishLinearGradientPlacement(0.6, 0.4);
    EXPECT_TRUE(model().pendingLinearPlacement()) << "the end was refused";
    model().setFilmBaseApplyPendingIDs({});
    // Every ordered comparison with NaN is false, so a check that only rejects distances below the
    // limit would let this point through and write it into the gradient.
    model().finishLinearGradientPlacement(std::numeric_limits<double>::quiet_NaN(), 0.4);
    EXPECT_TRUE(model().pendingLinearPlacement()) << "a point that is not a number";
    // The refused release and the invalid one left the first point in place, so an ordinary
    // release still completes the placement without a new press.
    model().finishLinearGradientPlacement(0.6, 0.4);
    EXPECT_FALSE(model().pendingLinearPlacement());
}

TEST_F(LinearPlacementTest, AReleaseWithoutAPressDoesNothing)
{
    // No first point is set, so there is nothing to measure from, although 0.6, 0.4 would be a
    // usable end. The gradient is not edited and no undo step appears.
    model().finishLinearGradientPlacement(0.6, 0.4);
    EXPECT_EQ(model().pendingLinearPlacement(), placement());
    EXPECT_TRUE(model().undoStack().empty());
}

}  // namespace
}  // namespace quessel
