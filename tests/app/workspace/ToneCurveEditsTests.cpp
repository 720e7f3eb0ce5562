// Tone-curve edits of the active frame: a point removed from the frame's own curve or from a
// mask layer's curve, with its undo step, starting point and overlay; refused while the frame
// waits for a film base; nothing at all without an active frame or with a layer the frame
// does not have (the redo history kept).

#include <algorithm>
#include <string>
#include <vector>

#include <memory>

#include <gtest/gtest.h>

#include "app/workspace/ToneCurveEditScope.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"
#include "support/workspace/RenderRequestCounter.h"

namespace quessel {
namespace {

using brisane::ToneCurveChannel;
using brisane::Uuid;
using M = WorkspaceModel;

// Sends curve edits through the model and reads back the recipe, the undo and redo stacks, the
// mask overlay and the announced changes. The fixture gives the first frame a point on its master
// curve, a preset mark and two mask layers, then makes it active. The scope passed with an edit
// decides whether the frame's own curve or a layer's curve is touched. The change recorder is
// built last in the set-up, so its counts hold only what a test itself causes. The refusal table
// builds a bench of its own for each row.
class ToneCurveEditTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.makeModel();
        frame = bench.addFrame("/scans/a.tif");
        other = bench.addFrame("/scans/b.tif");
        model().modifyJobs([&](M::FrameList& jobs) {
            brisane::NegativeConversionRecipe& recipe = jobs[0].recipe;
            (void)recipe.toneCurve.addPoint(0.5, 0.6, ToneCurveChannel::master);
            recipe.qsToneStartingPointID = "film";
            recipe.qsToneStartingPointVersion = 2;
            brisane::MaskLayer layer;
            (void)layer.toneCurve.addPoint(0.3, 0.2, ToneCurveChannel::red);
            // Kept from the local layer before it is copied into the recipe; the tests later
            // address the copy by this identifier.
            layerID = layer.id;
            // The layer with the red point goes second, behind a plain one, so an edit that took
            // the first layer instead of looking up the identifier would show.
            recipe.maskLayers = {brisane::MaskLayer{}, layer};
        });
        model().selectFrames({frame});
        model().clearNotYetBuiltCalls();
        changes = std::make_unique<test::PropertyChangeRecorder>(model());
    }

    WorkspaceModel& model() { return bench.model(); }
    // Reads through the active job, so it may be called only while a frame is active.
    const brisane::NegativeConversionRecipe& recipe() { return model().activeJob()->recipe; }

    // Declared before the recorder: members are destroyed in reverse order, so the recorder goes
    // while the model it was built on still exists.
    test::ModelTestBench bench;
    // Announced changes since the trace was last cleared: a scheduled save sets persistTask.
    std::unique_ptr<test::PropertyChangeRecorder> changes;
    int savesScheduled() const { return changes->count(WorkspaceProperty::persistTask); }
    Uuid frame;
    Uuid other;
    Uuid layerID;
};

TEST_F(ToneCurveEditTest, RemovingAPointOfTheFramesCurveIsOneStepThatUndoRestores)
{
    // Makes it look as if a recipe edit had happened just now. The removal must still open its own
    // step and clear this date, so that the next edit is not joined to it.
    model().setLastRecipeEditDate(bench.scheduler.wallClock().now());
    test::RenderRequestCounter renders(model());
    test::PropertyChangeRecorder overlay(model());

    model().removeToneCurvePoint(ToneCurveEditScope::global(), true, 1, ToneCurveChannel::master);

    // The added point sits at index 1 between the curve's two ends, so removing it takes the count
    // from 3 to 2, and undo brings back 3.
    EXPECT_EQ(recipe().toneCurve.points(ToneCurveChannel::master).size(), 2u);
    EXPECT_EQ(recipe().qsToneStartingPointID, "custom");
    EXPECT_FALSE(recipe().qsToneStartingPointVersion);
    EXPECT_TRUE(model().activeJob()->previewState.is<brisane::ConversionPreviewState::Adjusted>());
    EXPECT_EQ(model().undoStack().size(), 1u);
    EXPECT_FALSE(model().lastRecipeEditDate()) << "the next drag opens its own step";
    EXPECT_EQ(renders.count(), 1);
    EXPECT_EQ(overlay.count(WorkspaceProperty::maskOverlayRunToken), 1) << "the overlay refreshed (no layer: cleared)";
    EXPECT_EQ(savesScheduled(), 1);
    EXPECT_TRUE(model().maskOverlayVisible());

    model().undoOrRedo(false);

    EXPECT_EQ(recipe().toneCurve.points(ToneCurveChannel::master).size(), 3u);
    EXPECT_EQ(recipe().qsToneStartingPointID, "film");
    EXPECT_EQ(recipe().qsToneStartingPointVersion, 2);
}

TEST_F(ToneCurveEditTest, ALayersCurveEditHidesTheOverlayAndKeepsTheStartingPoint)
{
    // Checked first, so that the hidden overlay at the end can only come from the edit.
    ASSERT_TRUE(model().maskOverlayVisible());

    model().removeToneCurvePoint(ToneCurveEditScope::mask(layerID), true, 1, ToneCurveChannel::red);

    EXPECT_EQ(recipe().maskLayers[1].toneCurve.points(ToneCurveChannel::red).size(), 2u);
    EXPECT_EQ(recipe().qsToneStartingPointID, "film");
    EXPECT_EQ(recipe().qsToneStartingPointVersion, 2);
    EXPECT_FALSE(model().maskOverlayVisible());
    EXPECT_EQ(model().undoStack().size(), 1u);
}

TEST_F(ToneCurveEditTest, AChangeThatLeavesTheCurveAsItWasStillMarksItCustom)
{
    // The false asks for no undo step and the callback alters nothing. The mark still turns to
    // custom and a save is scheduled, so neither depends on comparing the curve before and after.
    model().replaceActiveToneCurve(ToneCurveEditScope::global(), false, [](brisane::ToneCurveSettings&) {});

    EXPECT_EQ(recipe().qsToneStartingPointID, "custom");
    EXPECT_TRUE(model().undoStack().empty()) << "no step was asked for";
    EXPECT_EQ(savesScheduled(), 1);
}

TEST_F(ToneCurveEditTest, RefusalsChangeNothing)
{
    struct Case {
        const char* what;
        std::function<void(WorkspaceModel&, const Uuid&)> arrange;
        ToneCurveEditScope scope;
        bool notice;
    };
    const Case cases[] = {
        {"no active frame", [](WorkspaceModel& m, const Uuid&) { m.selectFrames({}); }, ToneCurveEditScope::global(), false},
        {"the frame waits for a film base", [](WorkspaceModel& m, const Uuid& a) { m.setFilmBaseApplyPendingIDs({a}); },
         ToneCurveEditScope::global(), true},
        {"a layer the frame does not have", [](WorkspaceModel&, const Uuid&) {}, ToneCurveEditScope::mask(Uuid::random()), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        test::ModelTestBench fresh;
        WorkspaceModel& model = fresh.makeModel();
        const Uuid a = fresh.addFrame("/scans/a.tif");
        // A real point at index 1 and a real layer leave the arranged condition as the only reason
        // to refuse.
        model.modifyJobs([](M::FrameList& jobs) {
            (void)jobs[0].recipe.toneCurve.addPoint(0.5, 0.6, ToneCurveChannel::master);
            jobs[0].recipe.maskLayers.emplace_back();
        });
        model.selectFrames({a});
        // An undone edit waits in the redo stack.
        model.commitEdit({a});
        // Undo moves the committed step to the redo stack, leaving none to undo and one to redo.
        // An edit that got through would disturb these counts.
        model.undoOrRedo(false);
        test.arrange(model, a);
        // Copied after the row's arrangement, and the recorder follows later still, so what the
        // arrangement changes or announces is not blamed on the edit.
        const brisane::NegativeConversionRecipe before = model.jobs()[0].recipe;
        model.clearNotYetBuiltCalls();
        test::PropertyChangeRecorder changes(model);

        model.removeToneCurvePoint(test.scope, true, 1, ToneCurveChannel::master);

        // Read by position, not through the active job, because one row has no active frame.
        EXPECT_EQ(model.jobs()[0].recipe, before);
        EXPECT_TRUE(model.undoStack().empty());
        EXPECT_EQ(model.redoStack().size(), 1u) << "the redo history is kept";
        EXPECT_TRUE(model.notYetBuiltCalls().empty()) << "no render, no save";
        // Only the frame waiting for a film base raises a notice; the other two rows are refused
        // silently.
        EXPECT_EQ(changes.count(WorkspaceProperty::filmBaseApplyNotice) > 0, test.notice);
    }
}

}  // namespace
}  // namespace quessel
