// The inspector's tool button row over the real model: the Crop and Film Base squares toggle
// their tools (pressed again: off; another square switches directly), show their tool selected,
// and Film Base is enabled only for an active frame converted as a negative while nothing keeps
// it busy, its tooltip the first reason that applies; a frame waiting for a film base keeps an
// inactive tool off (the model's notice) but lets the active one turn off.

#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/inspector/InspectorView.h"
#include "app/inspector/ToolButtonRow.h"
#include "app/inspector/ToolSquareButton.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;

// Sets up one selected frame in a shown inspector, then drives the tool squares by mouse clicks
// and the model by its setters. The checks run both ways: a click must reach the model's active
// tool, and a change in the model must show in the squares' selection, enabling and tooltips. The
// bench is declared before the view because the view's initialiser takes the bench's model and
// settings. SetUp asserts that the tool button row exists, since the helper returning it
// dereferences the pointer unchecked, and a fatal failure there keeps the test body from running.
class ToolButtonRowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.workspace.makeModel();
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        view.resize(340, 800);
        view.show();
        ASSERT_TRUE(view.toolButtonRow());
    }

    WorkspaceModel& model() { return bench.model(); }
    ToolButtonRow& row() { return *view.toolButtonRow(); }
    // A full press and release at a fixed point, 25 pixels in from the square's left and top
    // edges.
    void click(ToolSquareButton& square) { QTest::mouseClick(&square, Qt::LeftButton, {}, QPoint(25, 25)); }

    test::ShellTestBench bench;
    InspectorView view{bench.model(), bench.settings, makeMaskingPanel};
    brisane::Uuid frame;
};

// One run through the states: no tool, Crop, Film Base, no tool. After each click both the model
// and the squares are checked, so a selection left behind on the former square would show.
TEST_F(ToolButtonRowTest, SquaresToggleTheirToolsAndShowThemSelected)
{
    EXPECT_TRUE(view.slot(InspectorSlot::toolButtonRow).isVisible());
    EXPECT_EQ(row().cropButton().toolTip(), "Crop: trim, straighten, and set the aspect ratio");
    EXPECT_EQ(row().cropButton().accessibleName(), "Crop");
    EXPECT_EQ(row().filmBaseButton().accessibleName(), "Film Base");

    click(row().cropButton());
    EXPECT_EQ(model().activeTool(), Tool::crop);
    EXPECT_TRUE(row().cropButton().isSelected());
    EXPECT_FALSE(row().filmBaseButton().isSelected());

    click(row().filmBaseButton());
    EXPECT_EQ(model().activeTool(), Tool::filmBase) << "another square switches directly";
    EXPECT_TRUE(row().filmBaseButton().isSelected());
    EXPECT_FALSE(row().cropButton().isSelected());

    click(row().filmBaseButton());
    EXPECT_FALSE(model().activeTool()) << "pressed again: off";
    EXPECT_FALSE(row().filmBaseButton().isSelected());
}

TEST_F(ToolButtonRowTest, FilmBaseIsOnlyForANegativeWhileNothingKeepsItBusy)
{
    const QString pick = "Pick film base: drag over clear, unexposed film";
    const QString positiveOnly =
        "Film Base is available for negative conversion only. This image is being edited as a positive.";
    // The first fields are the state to set up, the last two what the Film Base square must then
    // show.
    struct Case {
        const char* what;
        bool active;
        brisane::ConversionStage stage;
        bool applying;
        int exports;
        bool quitting;
        bool enabled;
        QString tooltip;
    };
    using Stage = brisane::ConversionStage;
    // The last row combines two reasons, a running export and a positive, to pin down their order:
    // the export's text wins. The row without an active frame keeps the negative's stage, so its
    // refusal can come only from the missing frame.
    const Case cases[] = {
        {"a negative", true, Stage::logDensity, false, 0, false, true, pick},
        {"edited as a positive", true, Stage::identity, false, 0, false, false, positiveOnly},
        {"no active frame", false, Stage::logDensity, false, 0, false, false, positiveOnly},
        {"a film base being applied", true, Stage::logDensity, true, 0, false, false,
         "A film base is already being applied"},
        {"an export running", true, Stage::logDensity, false, 1, false, false, "Export work is in progress"},
        {"quitting after the exports", true, Stage::logDensity, false, 0, true, false,
         "The app is quitting when the export finishes"},
        {"busy on a positive: the busy reason first", true, Stage::identity, false, 1, false, false,
         "Export work is in progress"},
    };
    // Each pass sets all five inputs again, so no state of the row before it leaks into the next.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        model().selectFrames(test.active ? WorkspaceModel::FrameIDSet{frame} : WorkspaceModel::FrameIDSet{});
        // Changes the frame in the list whether or not it is selected, so the stage is also set in
        // the row without an active frame.
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[0].recipe.conversionStage = test.stage; });
        // An empty optional clears the progress left by an earlier row; a present one marks a film
        // base as being applied.
        model().setFilmBaseApplyProgress(test.applying ? std::optional(WorkspaceModel::FilmBaseApplyProgress{0, 2})
                                                       : std::nullopt);
        model().setActiveExportOperationCount(test.exports);
        model().setDeferredTerminationRequested(test.quitting);
        row().refresh();  // the row's own place is shown only with an active frame
        EXPECT_EQ(row().filmBaseButton().isEnabled(), test.enabled);
        EXPECT_EQ(row().filmBaseButton().toolTip(), test.tooltip);
        // The reason must reach assistive technology as well, so the description carries the same
        // text as the tooltip.
        EXPECT_EQ(row().filmBaseButton().accessibleDescription(), test.tooltip);
    }
}

TEST_F(ToolButtonRowTest, AFrameWaitingForAFilmBaseKeepsToolsOffButLetsTheActiveOneTurnOff)
{
    click(row().cropButton());
    // The order matters: Crop is turned on first, because once the frame is waiting an inactive
    // tool can no longer be started.
    model().setFilmBaseApplyPendingIDs({frame});
    EXPECT_TRUE(view.slot(InspectorSlot::toolButtonRow).isEnabled()) << "a tool is active: the row stays usable";

    click(row().cropButton());
    EXPECT_FALSE(model().activeTool()) << "the active tool still turns off";

    // Goes to the model directly, as the row is disabled once no tool is active and a click would
    // not get through to the square.
    model().toggleTool(Tool::crop);
    EXPECT_FALSE(model().activeTool()) << "an inactive tool changes nothing";
    EXPECT_EQ(model().filmBaseApplyNotice(), "This frame is waiting for the film base");
    // The same frame is still waiting, but with no active tool left to turn off the whole row is
    // disabled and its tooltip gives the reason.
    EXPECT_FALSE(view.slot(InspectorSlot::toolButtonRow).isEnabled());
    EXPECT_EQ(view.slot(InspectorSlot::toolButtonRow).toolTip(), InspectorView::awaitingFilmBaseText);
}

}  // namespace
}  // namespace quessel
