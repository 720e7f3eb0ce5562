// The tone-curve editor's actions on the active frame, on the virtual clock: the curve of a
// scope, insertions the curve refuses, an insertion and its drag as one undo step, channel and
// whole-curve resets; every refusal leaves recipe, history, gesture and renders alone.

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/workspace/ToneCurveAdjustMode.h"
#include "app/workspace/ToneCurveEditScope.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;
using brisane::NegativeConversionRecipe;
using brisane::ToneCurveChannel;
using brisane::ToneCurvePoint;
using brisane::ToneCurveSettings;
using brisane::Uuid;
using M = WorkspaceModel;

// Values that are not finite must be refused, whereas a finite y outside 0 to 1 is clamped and
// stored. The tables below keep the two apart.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// One frame whose own master curve has a point at (0.5, 0.6) and whose second mask layer's red
// curve has one at (0.3, 0.2); the recipe names a starting point. A second frame waits beside.
class ToneCurveActionsTest : public ::testing::Test {
protected:
    void SetUp() override { prepare(); }

    // A fresh bench: each case of a table starts from it.
    void prepare()
    {
        // Replacing the holder destroys the previous bench with its model, so a reference or
        // counter taken from the old one must not be used after this call. The frame IDs are
        // assigned anew as well.
        benchHolder = std::make_unique<test::ModelTestBench>();
        test::ModelTestBench& bench = *benchHolder;
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        other = bench.addFrame("/scans/b.tif");
        // Index 0 is the first frame added, the one selected below. Its edited layer sits at index
        // 1 behind a default layer, so code that picked the first layer instead of searching by ID
        // would fail the tests.
        model().modifyJobs([&](M::FrameList& jobs) {
            NegativeConversionRecipe& recipe = jobs[0].recipe;
            (void)recipe.toneCurve.addPoint(0.5, 0.6, ToneCurveChannel::master);
            (void)recipe.toneCurve.addPoint(0.4, 0.5, ToneCurveChannel::green);
            // An amount that is not a point: a channel reset must keep it, while a whole-curve
            // reset must clear it.
            recipe.toneCurve.parametricLights = 12;
            recipe.qsToneStartingPointID = "deep";
            recipe.qsToneStartingPointVersion = 1;
            brisane::MaskLayer layer;
            layer.id = layerID;  // the same in every bench, so that tables can name it
            (void)layer.toneCurve.addPoint(0.3, 0.2, ToneCurveChannel::red);
            recipe.maskLayers = {brisane::MaskLayer{}, layer};
        });
        model().selectFrames({frame});
        // Work started by adding and selecting frames is run out here, so that counters created
        // later in a test do not pick it up.
        bench.scheduler.runUntilIdle();
        model().clearNotYetBuiltCalls();
    }

    WorkspaceModel& model() { return benchHolder->model(); }
    test::ManualScheduler& scheduler() { return benchHolder->scheduler; }
    // A reference to the live recipe, which follows later edits. Tests that need the earlier state
    // copy it into a value first. The frame must exist, since the result of the lookup is
    // dereferenced unchecked.
    const NegativeConversionRecipe& recipe() { return model().job(frame)->recipe; }
    ToneCurveEditScope layerScope() const { return ToneCurveEditScope::mask(layerID); }

    // An edit that was undone waits in the redo stack; the last edit is a moment old.
    void leaveARedoStepAndARecentEdit()
    {
        // The commit puts one step on the undo stack and the undo moves it to the redo stack. The
        // recipe is not edited in between, so the tests start with no undo step, one redo step and
        // an unchanged recipe.
        model().commitEdit({frame});
        model().undoOrRedo(false);
        model().setLastRecipeEditDate(scheduler().wallClock().now());
    }

    std::unique_ptr<test::ModelTestBench> benchHolder;
    Uuid frame;
    Uuid other;
    const Uuid layerID = Uuid::random();
};

TEST_F(ToneCurveActionsTest, TheCurveOfAScopeAndWhetherItExists)
{
    // Both curves are copied before the loop, because the cases change the selection and the
    // expected values must not depend on it.
    const ToneCurveSettings frameCurve = recipe().toneCurve;
    const ToneCurveSettings layerCurve = recipe().maskLayers[1].toneCurve;
    struct Case {
        const char* what;
        bool active;
        ToneCurveEditScope scope;
        ToneCurveSettings curve;
        // A missing scope yields a default curve, which looks the same as a real curve without
        // edits. The existence query is what tells the two apart.
        bool exists;
    };
    const Case cases[] = {
        {"the frame's own curve", true, ToneCurveEditScope::global(), frameCurve, true},
        {"a layer's curve", true, layerScope(), layerCurve, true},
        {"a layer that is gone", true, ToneCurveEditScope::mask(Uuid::random()), ToneCurveSettings(), false},
        {"no active frame", false, ToneCurveEditScope::global(), ToneCurveSettings(), false},
        {"no active frame, a layer", false, layerScope(), ToneCurveSettings(), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        model().selectFrames(test.active ? M::FrameIDSet{frame} : M::FrameIDSet{});
        EXPECT_EQ(model().toneCurveSettings(test.scope), test.curve);
        EXPECT_EQ(model().toneCurveScopeExists(test.scope), test.exists);
    }
}

TEST_F(ToneCurveActionsTest, AnInsertionThatIsRefusedChangesNothing)
{
    // The master list filled to its 16 points: the ends and 14 inner points.
    auto fillMaster = [](WorkspaceModel& m, const Uuid&) {
        std::vector<ToneCurvePoint> points;
        // The points lie at k/15, so the x of 0.25 used below falls between 0.2 and about 0.267.
        // It is about 0.017 from the nearest, far more than 1/1023, so the full list must cause
        // the refusal and not the spacing.
        for (int k = 0; k < 16; ++k)
            points.push_back({k / 15.0, k / 15.0});
        m.modifyJobs([&](M::FrameList& jobs) { jobs[0].recipe.toneCurve.setPoints(points, ToneCurveChannel::master); });
    };
    auto nothing = [](WorkspaceModel&, const Uuid&) {};
    struct Case {
        const char* what;
        // The frame ID is a parameter because the table is built before the loop calls prepare(),
        // which gives the frame a new ID for each case.
        std::function<void(WorkspaceModel&, const Uuid&)> arrange;
        ToneCurveEditScope scope;
        double x;
        double y;
        bool notice;
    };
    // About 0.00098. The cases use 0.9 of it, about 0.00088, to stay just inside the forbidden
    // distance: 0.00088 from the left end, 0.99912 near the right end, and 0.50088 beside the
    // master point at 0.5.
    const double step = 1.0 / 1023.0;
    const Case cases[] = {
        {"closer than 1/1023 to the left end", nothing, ToneCurveEditScope::global(), 0.9 * step, 0.2, false},
        {"closer than 1/1023 to the right end", nothing, ToneCurveEditScope::global(), 1 - 0.9 * step, 0.2, false},
        {"closer than 1/1023 to a point", nothing, ToneCurveEditScope::global(), 0.5 + 0.9 * step, 0.2, false},
        {"x not a number", nothing, ToneCurveEditScope::global(), nan, 0.2, false},
        {"y infinite", nothing, ToneCurveEditScope::global(), 0.25, infinity, false},
        {"a channel with 16 points", fillMaster, ToneCurveEditScope::global(), 0.25, 0.2, false},
        {"a layer that is gone", nothing, ToneCurveEditScope::mask(Uuid::random()), 0.25, 0.2, false},
        {"no active frame", [](WorkspaceModel& m, const Uuid&) { m.selectFrames({}); }, ToneCurveEditScope::global(),
         0.25, 0.2, false},
        {"the frame waits for a film base", [](WorkspaceModel& m, const Uuid& a) { m.setFilmBaseApplyPendingIDs({a}); },
         ToneCurveEditScope::global(), 0.25, 0.2, true},
        {"a layer of a frame that waits", [](WorkspaceModel& m, const Uuid& a) { m.setFilmBaseApplyPendingIDs({a}); },
         layerScope(), 0.6, 0.2, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        prepare();
        leaveARedoStepAndARecentEdit();
        test.arrange(model(), frame);
        // Taken after the arrangement, since filling the master list edits the recipe itself. A
        // copy from before would differ even when the insertion is refused.
        const NegativeConversionRecipe before = recipe();
        const std::optional<M::Date> lastEdit = model().lastRecipeEditDate();
        model().clearNotYetBuiltCalls();
        // Both counters start after the arrangement, so its own renders and property changes are
        // not charged to the insertion.
        test::RenderRequestCounter renders(model());
        test::PropertyChangeRecorder changes(model());

        EXPECT_EQ(model().insertToneCurvePoint(test.scope, ToneCurveChannel::master, test.x, test.y), std::nullopt);

        EXPECT_EQ(recipe(), before);
        EXPECT_TRUE(model().undoStack().empty());
        EXPECT_EQ(model().redoStack().size(), 1u) << "the redo history is kept";
        EXPECT_FALSE(model().toneCurveGraphGesture());
        // The date must stay as it was, because a refusal that moved or cleared it could change
        // how the next edit is grouped into undo steps.
        EXPECT_EQ(model().lastRecipeEditDate(), lastEdit);
        EXPECT_TRUE(model().maskOverlayVisible());
        EXPECT_EQ(renders.count(), 0);
        EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 0) << "no save";
        // The check is whether a notice appeared, not how often the property changed. The two
        // cases waiting for a film base expect one; the other refusals are silent.
        EXPECT_EQ(changes.count(WorkspaceProperty::filmBaseApplyNotice) > 0, test.notice);
    }
}

TEST_F(ToneCurveActionsTest, AnInsertedPointIsStoredClampedAsOneStepOfTheGesture)
{
    struct Case {
        const char* what;
        ToneCurveEditScope scope;
        ToneCurveChannel channel;
        double x;
        double y;
        // Indices count the curve's end points. Master already has its left end and the point at
        // 0.5, so 0.7 lands at index 2. The frame's red curve has no inner point, and the layer's
        // has one at 0.3, so 0.2 and 0.1 both land at 1.
        int index;
        ToneCurvePoint stored;
        // Whether the edit turns the named starting point into "custom". An edit to the frame's
        // own curve does; an edit to a layer's curve leaves the name and version alone.
        bool custom;
    };
    const Case cases[] = {
        {"the frame's master curve, y above 1", ToneCurveEditScope::global(), ToneCurveChannel::master, 0.7, 1.3, 2,
         {0.7, 1.0}, true},
        {"the frame's red curve, y below 0", ToneCurveEditScope::global(), ToneCurveChannel::red, 0.2, -0.4, 1,
         {0.2, 0.0}, true},
        {"a layer's red curve, left of its point", layerScope(), ToneCurveChannel::red, 0.1, 0.15, 1, {0.1, 0.15},
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        prepare();
        leaveARedoStepAndARecentEdit();
        const NegativeConversionRecipe before = recipe();
        test::RenderRequestCounter renders(model());

        EXPECT_EQ(model().insertToneCurvePoint(test.scope, test.channel, test.x, test.y), test.index);

        const ToneCurveSettings curve = model().toneCurveSettings(test.scope);
        // The lookup uses the returned index, so this ties the index to the stored point: a y of
        // 1.3 must come back as 1.0 and one of -0.4 as 0.0.
        EXPECT_EQ(curve.points(test.channel).at(static_cast<std::size_t>(test.index)), test.stored);
        EXPECT_EQ(model().undoStack().size(), 1u);
        // The accepted edit drops the redo step left by the setup, where a refused one keeps it.
        EXPECT_TRUE(model().redoStack().empty());
        ASSERT_TRUE(model().toneCurveGraphGesture());
        EXPECT_EQ(model().toneCurveGraphGesture()->jobID, frame);
        // The gesture records that its undo step is already pushed, which lets the drag that
        // follows join that step instead of opening another.
        EXPECT_TRUE(model().toneCurveGraphGesture()->didPushSnapshot);
        EXPECT_EQ(renders.count(), 1);
        EXPECT_TRUE(model().job(frame)->previewState.is<brisane::ConversionPreviewState::Adjusted>());
        if (test.custom) {
            EXPECT_EQ(recipe().qsToneStartingPointID, "custom");
            EXPECT_FALSE(recipe().qsToneStartingPointVersion);
            EXPECT_TRUE(model().maskOverlayVisible());
        } else {
            EXPECT_EQ(recipe().qsToneStartingPointID, "deep");
            EXPECT_EQ(recipe().qsToneStartingPointVersion, 1);
            EXPECT_FALSE(model().maskOverlayVisible()) << "a layer's curve edit shows the result, not the mask";
        }

        model().endToneCurveGraphGesture();
        model().undoOrRedo(false);
        // The whole recipe is compared, so the undo must bring back the starting point's name and
        // version together with the points.
        EXPECT_EQ(recipe(), before);
    }
}

TEST_F(ToneCurveActionsTest, AClickAndASlowDragAreOneUndoStepAndTheNextEditOpensAnother)
{
    const NegativeConversionRecipe before = recipe();
    const std::optional<int> index = model().insertToneCurvePoint(ToneCurveEditScope::global(), ToneCurveChannel::master, 0.25, 0.3);
    // A fatal check, because the index is dereferenced in the loop below. The new point at 0.25
    // falls between the left end and the point at 0.5, hence 1.
    ASSERT_EQ(index, 1);
    for (double y : {0.35, 0.4, 0.45}) {
        scheduler().advance(1200ms);  // longer than the pause that ends a slider's step
        // Each move starts from a copy of the live recipe, so it builds on the one before it, as
        // the editor's drag would.
        NegativeConversionRecipe dragged = recipe();
        ASSERT_TRUE(dragged.toneCurve.movePoint(*index, 0.25, y, ToneCurveChannel::master));
        ASSERT_TRUE(model().updateActiveRecipe(dragged, true));
    }
    EXPECT_EQ(model().undoStack().size(), 1u);

    // The editor ends the drag.
    model().endToneCurveGraphGesture();
    // Ending the gesture also clears the date of the last edit. Both must go, or the next edit
    // could be taken as a continuation of this drag.
    EXPECT_FALSE(model().toneCurveGraphGesture());
    EXPECT_FALSE(model().lastRecipeEditDate());
    const NegativeConversionRecipe dragged = recipe();
    EXPECT_EQ(dragged.toneCurve.points(ToneCurveChannel::master).at(1), (ToneCurvePoint{0.25, 0.45}));

    NegativeConversionRecipe next = recipe();
    ASSERT_TRUE(next.toneCurve.movePoint(1, 0.25, 0.5, ToneCurveChannel::master));
    ASSERT_TRUE(model().updateActiveRecipe(next, true));
    EXPECT_EQ(model().undoStack().size(), 2u) << "the next edit opens a step of its own";

    // The first undo takes y back from 0.5 to 0.45, the end of the drag. The second removes the
    // insertion together with its three moves.
    model().undoOrRedo(false);
    EXPECT_EQ(recipe(), dragged);
    model().undoOrRedo(false);
    EXPECT_EQ(recipe(), before) << "one Undo takes the point and its whole drag away";
}

TEST_F(ToneCurveActionsTest, SelectingFramesAndUndoOrRedoEndTheGesture)
{
    // The first ending reads the other frame's ID when it is called, not when the table is built,
    // so it uses the ID assigned by the latest prepare().
    const std::function<void(WorkspaceModel&)> endings[] = {
        [&](WorkspaceModel& m) { m.selectFrames({other}); },
        [](WorkspaceModel& m) { m.undoOrRedo(false); },
        [](WorkspaceModel& m) { m.undoOrRedo(true); },
    };
    for (const auto& end : endings) {
        prepare();
        // A step on each stack.
        model().commitEdit({frame});
        // Two commits and one undo leave one step on either stack, so neither the undo nor the
        // redo ending runs against an empty history.
        model().commitEdit({frame});
        model().undoOrRedo(false);
        model().beginToneCurveGraphGesture(ToneCurveEditScope::global());
        ASSERT_TRUE(model().toneCurveGraphGesture());
        EXPECT_EQ(model().toneCurveGraphGesture()->jobID, frame);
        // Beginning a gesture does not push an undo step by itself, unlike an insertion, which
        // leaves this flag set.
        EXPECT_FALSE(model().toneCurveGraphGesture()->didPushSnapshot);
        end(model());
        EXPECT_FALSE(model().toneCurveGraphGesture());
    }
}

TEST_F(ToneCurveActionsTest, ChannelResets)
{
    auto nothing = [](WorkspaceModel&, const Uuid&) {};
    // A frame waiting for its film base refuses the reset and, unlike the other refusals here,
    // raises the notice.
    auto waiting = [](WorkspaceModel& m, const Uuid& a) { m.setFilmBaseApplyPendingIDs({a}); };
    struct Case {
        const char* what;
        std::function<void(WorkspaceModel&, const Uuid&)> arrange;
        ToneCurveEditScope scope;
        ToneCurveAdjustMode mode;
        bool changes;
        bool notice;
    };
    // The setup puts points on the frame's master and green channels and on the layer's red one.
    // The frame's luminance and the layer's blue are therefore untouched, and resetting them must
    // count as no edit at all.
    const Case cases[] = {
        {"the frame's master points", nothing, ToneCurveEditScope::global(), ToneCurveAdjustMode::master, true, false},
        {"the frame's green points", nothing, ToneCurveEditScope::global(), ToneCurveAdjustMode::green, true, false},
        {"a layer's red points", nothing, layerScope(), ToneCurveAdjustMode::red, true, false},
        {"a channel already the identity", nothing, ToneCurveEditScope::global(), ToneCurveAdjustMode::luminance, false,
         false},
        {"a layer's channel already the identity", nothing, layerScope(), ToneCurveAdjustMode::blue, false, false},
        {"a layer that is gone", nothing, ToneCurveEditScope::mask(Uuid::random()), ToneCurveAdjustMode::master, false,
         false},
        {"no active frame", [](WorkspaceModel& m, const Uuid&) { m.selectFrames({}); }, ToneCurveEditScope::global(),
         ToneCurveAdjustMode::master, false, false},
        {"the frame waits for a film base", waiting, ToneCurveEditScope::global(), ToneCurveAdjustMode::master, false,
         true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        prepare();
        leaveARedoStepAndARecentEdit();
        test.arrange(model(), frame);
        const NegativeConversionRecipe before = recipe();
        test::RenderRequestCounter renders(model());
        test::PropertyChangeRecorder changes(model());

        model().resetToneCurveChannel(test.scope, test.mode);

        EXPECT_EQ(changes.count(WorkspaceProperty::filmBaseApplyNotice) > 0, test.notice);
        EXPECT_EQ(changes.count(WorkspaceProperty::analyses), 0) << "nothing is invalidated";
        if (!test.changes) {
            EXPECT_EQ(recipe(), before);
            // A reset with nothing to do must not push a step or drop the redo history, or a click
            // without effect would cost the user a redo.
            EXPECT_TRUE(model().undoStack().empty());
            EXPECT_EQ(model().redoStack().size(), 1u);
            EXPECT_EQ(renders.count(), 0);
            EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 0);
            continue;
        }
        // Only the mode's channel is emptied; the other channels and the amounts stay.
        ToneCurveSettings expected = model().toneCurveSettings(test.scope);
        // The comparison value is the curve from before the reset with one channel emptied.
        // Resetting the frame's master must thus leave the green point at (0.4, 0.5) and the
        // lights amount of 12 in place.
        ToneCurveSettings previous = test.scope.isGlobal() ? before.toneCurve : before.maskLayers[1].toneCurve;
        previous.setPoints({}, toneCurveChannel(test.mode));
        EXPECT_EQ(expected, previous);
        // The stored list itself must be empty; points that merely lie on the identity line would
        // not do.
        EXPECT_TRUE(expected.storedPoints(toneCurveChannel(test.mode)).empty());
        EXPECT_EQ(model().undoStack().size(), 1u);
        EXPECT_FALSE(model().lastRecipeEditDate()) << "the next slider edit opens its own step";
        EXPECT_EQ(renders.count(), 1);
        EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 1);
        EXPECT_EQ(recipe().qsToneStartingPointID, test.scope.isGlobal() ? "custom" : "deep");
        // Resetting a layer's channel hides the mask overlay so that the result can be seen, while
        // resetting the frame's own curve leaves it showing.
        EXPECT_EQ(model().maskOverlayVisible(), test.scope.isGlobal());
        model().undoOrRedo(false);
        // One undo restores the points and, for the frame's curve, the starting point that the
        // reset had renamed.
        EXPECT_EQ(recipe(), before);
    }
}

TEST_F(ToneCurveActionsTest, TheWholeCurveResetWithAndWithoutANewStep)
{
    auto nothing = [](WorkspaceModel&, const Uuid&) {};
    struct Case {
        const char* what;
        std::function<void(WorkspaceModel&, const Uuid&)> arrange;
        ToneCurveEditScope scope;
        // True pushes an undo step and clears the last edit date. False changes the curve without
        // touching either, so the reset belongs to whatever step the caller opened before.
        bool newStep;
        bool changes;
    };
    const Case cases[] = {
        {"the frame's curve, a new step", nothing, ToneCurveEditScope::global(), true, true},
        {"the frame's curve, within the step before", nothing, ToneCurveEditScope::global(), false, true},
        {"a layer's curve, a new step", nothing, layerScope(), true, true},
        {"a layer's curve, within the step before", nothing, layerScope(), false, true},
        {"a layer that is gone", nothing, ToneCurveEditScope::mask(Uuid::random()), true, false},
        {"no active frame", [](WorkspaceModel& m, const Uuid&) { m.selectFrames({}); }, ToneCurveEditScope::global(),
         true, false},
        {"the frame waits for a film base", [](WorkspaceModel& m, const Uuid& a) { m.setFilmBaseApplyPendingIDs({a}); },
         ToneCurveEditScope::global(), false, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        prepare();
        leaveARedoStepAndARecentEdit();
        test.arrange(model(), frame);
        const NegativeConversionRecipe before = recipe();
        // Kept for the cases without a new step, where the date has to survive the reset
        // unchanged.
        const std::optional<M::Date> lastEdit = model().lastRecipeEditDate();
        test::RenderRequestCounter renders(model());
        test::PropertyChangeRecorder changes(model());

        model().commitToneCurveChange(test.scope, test.newStep);

        EXPECT_EQ(changes.count(WorkspaceProperty::analyses), 0) << "nothing is invalidated";
        if (!test.changes) {
            EXPECT_EQ(recipe(), before);
            EXPECT_EQ(model().undoStack().size(), 0u);
            EXPECT_EQ(model().redoStack().size(), 1u);
            EXPECT_EQ(renders.count(), 0);
            continue;
        }
        // Unlike a channel reset, this one clears everything in the curve: for the frame, the
        // master and green points and the lights amount of 12.
        EXPECT_EQ(model().toneCurveSettings(test.scope), ToneCurveSettings());
        // The setup leaves the undo stack empty, so without a new step it stays at 0 even though
        // the curve has changed.
        EXPECT_EQ(model().undoStack().size(), test.newStep ? 1u : 0u);
        // The empty optional is spelled out with its type so that both branches of the conditional
        // have the same type.
        EXPECT_EQ(model().lastRecipeEditDate(), test.newStep ? std::optional<M::Date>() : lastEdit);
        EXPECT_EQ(renders.count(), 1);
        // The change is saved once in either mode, so leaving out the undo step does not leave out
        // the save.
        EXPECT_EQ(changes.count(WorkspaceProperty::persistTask), 1);
        if (test.scope.isGlobal()) {
            EXPECT_EQ(recipe().qsToneStartingPointID, "custom");
            EXPECT_FALSE(recipe().qsToneStartingPointVersion);
            // A reset must stay inside its scope: the frame's reset leaves the mask layers alone,
            // and a layer's reset below leaves the frame's own curve and starting point alone.
            EXPECT_EQ(recipe().maskLayers, before.maskLayers);
        } else {
            EXPECT_EQ(recipe().toneCurve, before.toneCurve);
            EXPECT_EQ(recipe().qsToneStartingPointID, "deep");
            EXPECT_FALSE(model().maskOverlayVisible());
        }
    }
}

}  // namespace
}  // namespace quessel
