// The toolbar above the canvas: its decision tables and its controls over the model.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "app/canvas/CanvasToolbar.h"
#include "app/canvas/CanvasToolbarState.h"
#include "app/canvas/RenderEstimateMeter.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/ReadOnlyValueBox.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

using Mode = WorkspaceModel::PreviewMode;
using Tool = WorkspaceModel::Tool;
using Zoom = WorkspaceModel::ZoomMode;

// Split outranks the tool: the brush row has no zoom control in Positive, yet in Split the control
// is back, fixed to Fit and with the Split help. Outside Split, crop is the one tool here that
// fixes the fit.
TEST(CanvasToolbarState, ZoomControlFollowsToolAndMode)
{
    struct Case {
        std::string name;
        std::optional<Tool> tool;
        Mode mode;
        bool present;
        bool fixedFit;
        std::string help;
    } const cases[] = {
        {"no tool", std::nullopt, Mode::positive, true, false, "Fit to window or 100% (1 image pixel = 1 screen pixel)"},
        {"crop", Tool::crop, Mode::negative, true, true, "Crop always shows the fitted image"},
        {"crop in Positive", Tool::crop, Mode::positive, true, true, "Crop always shows the fitted image"},
        {"film base keeps the choice", Tool::filmBase, Mode::negative, true, false,
         "Fit to window or 100% (1 image pixel = 1 screen pixel)"},
        {"white balance keeps the choice", Tool::whiteBalance, Mode::positive, true, false,
         "Fit to window or 100% (1 image pixel = 1 screen pixel)"},
        {"detail keeps the choice", Tool::detail, Mode::positive, true, false,
         "Fit to window or 100% (1 image pixel = 1 screen pixel)"},
        {"mask keeps the choice", Tool::mask, Mode::negative, true, false,
         "Fit to window or 100% (1 image pixel = 1 screen pixel)"},
        {"film base in Split says Split", Tool::filmBase, Mode::split, true, true,
         "Fit and 1:1 apply outside Split compare. Split always shows the fitted comparison."},
        {"white balance in Split says Split", Tool::whiteBalance, Mode::split, true, true,
         "Fit and 1:1 apply outside Split compare. Split always shows the fitted comparison."},
        {"Split", std::nullopt, Mode::split, true, true,
         "Fit and 1:1 apply outside Split compare. Split always shows the fitted comparison."},
        {"crop in Split says Split", Tool::crop, Mode::split, true, true,
         "Fit and 1:1 apply outside Split compare. Split always shows the fitted comparison."},
        {"heal tool hides it", Tool::brush, Mode::positive, false, false,
         "Fit to window or 100% (1 image pixel = 1 screen pixel)"},
        {"heal tool in Split brings it back fixed", Tool::brush, Mode::split, true, true,
         "Fit and 1:1 apply outside Split compare. Split always shows the fitted comparison."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoomControlState state = zoomControlState(c.tool, c.mode);
        EXPECT_EQ(state.present, c.present);
        EXPECT_EQ(state.fixedFit, c.fixedFit);
        // Checked for an absent control too: the brush row in Positive still expects the ordinary
        // Fit or 100% text, not an empty string.
        EXPECT_EQ(state.help, c.help);
    }
}

TEST(CanvasToolbarState, RenderMeterAndWaitingHelp)
{
    // The meter shows with the first and third flags set and the second clear; each of the next
    // three lines changes one flag, and that alone hides it.
    EXPECT_TRUE(showsRenderMeter(true, false, true));
    EXPECT_FALSE(showsRenderMeter(true, true, true)) << "a tracked first conversion shows its own progress";
    EXPECT_FALSE(showsRenderMeter(false, false, true));
    EXPECT_FALSE(showsRenderMeter(true, false, false));
    // A count of 0 gets the same single-frame wording as 1; 3 gets the plural one.
    EXPECT_STREQ(rotateWaitingHelp(0), "Edits to this frame resume when the film base reaches it.");
    EXPECT_STREQ(rotateWaitingHelp(1), "Edits to this frame resume when the film base reaches it.");
    EXPECT_STREQ(rotateWaitingHelp(3), "Some of these frames are waiting for the film base");
}

class CanvasToolbarTest : public ::testing::Test {
protected:
    CanvasToolbarTest()
    {
        toolbar.resize(toolbar.sizeHint());  // a window is at most 2/3 of the screen wide unless sized
        // Qt reports a widget visible just when its ancestors are shown as well, so without this
        // the isVisible() checks on the child controls could not succeed.
        toolbar.show();
    }
    WorkspaceModel& model() { return bench.model(); }
    // Declared before the toolbar, which is built on its model: members are destroyed in reverse
    // order, so the bench outlives the toolbar.
    test::ShellTestBench bench;
    CanvasToolbar toolbar{bench.model()};
};

TEST_F(CanvasToolbarTest, ModeAndZoomControlsWriteTheModel)
{
    EXPECT_EQ(toolbar.modeButton(0).text(), "Negative");
    EXPECT_EQ(toolbar.modeButton(2).text(), "Split");
    EXPECT_EQ(toolbar.modeControl().toolTip(), "Choose Negative, Positive, or a draggable split comparison");
    QTest::mouseClick(&toolbar.modeButton(0), Qt::LeftButton);
    EXPECT_EQ(model().previewMode(), Mode::negative);
    QTest::mouseClick(&toolbar.zoomButton(1), Qt::LeftButton);
    EXPECT_EQ(model().zoomMode(), Zoom::actual);
    EXPECT_TRUE(toolbar.zoomButton(1).isChecked());
}

TEST_F(CanvasToolbarTest, SplitShowsTheFixedFitBoxWithoutWritingTheZoom)
{
    // Set away from Fit first, so that a write of Fit by the fixed box would show up in the later
    // check on the zoom mode.
    model().setZoomMode(Zoom::actual);
    QTest::mouseClick(&toolbar.modeButton(2), Qt::LeftButton);
    EXPECT_EQ(model().previewMode(), Mode::split);
    EXPECT_TRUE(toolbar.fixedFitBox().isVisible());
    EXPECT_EQ(toolbar.fixedFitBox().text(), "Fit");
    EXPECT_FALSE(toolbar.zoomControl().isVisible());
    EXPECT_FALSE(toolbar.zoomControl().isEnabled());
    EXPECT_EQ(model().zoomMode(), Zoom::actual) << "the fixed box writes nothing";
    // Split is left through the model, not by a click, so the toolbar has to follow a change it
    // did not start. The 1:1 button is then checked because the stored zoom was kept.
    model().setPreviewMode(Mode::positive);
    EXPECT_FALSE(toolbar.fixedFitBox().isVisible());
    EXPECT_TRUE(toolbar.zoomButton(1).isChecked());
}

TEST_F(CanvasToolbarTest, RenderMeterShowsWhileAnUpdateRunsAndTicksOnlyThen)
{
    EXPECT_FALSE(toolbar.renderMeter().isVisible());
    EXPECT_FALSE(toolbar.renderMeter().isTicking());
    const auto now = MeterClock::now();
    // The clock is frozen on a copy of one instant, so the fraction below is exact however slowly
    // the test runs.
    toolbar.renderMeter().setClock([now] { return now; });
    // Two seconds into a window of 4 the bar stands at 0.45, not at one half: the fraction is not
    // plain elapsed time over the window.
    model().setRenderMeter(WorkspaceModel::RenderMeter{now - std::chrono::seconds(2), 4});
    model().setIsRendering(true);
    EXPECT_TRUE(toolbar.renderMeter().isVisible());
    EXPECT_TRUE(toolbar.renderMeter().isTicking());
    EXPECT_TRUE(toolbar.renderMeter().drawsBar());
    EXPECT_NEAR(toolbar.renderMeter().fraction(), 0.45, 1e-9);
    EXPECT_EQ(toolbar.renderMeter().accessibleDescription(), "45 percent");
    // Beside the controls it narrows to the room there is, down to half its width; with less it
    // gives way, and it comes back with the room.
    EXPECT_EQ(toolbar.renderMeter().width(), 80);
    // The size hint has room for the full 80, so 40 less leaves exactly 40, the least width shown.
    // One pixel less again would leave 39, and the meter hides.
    toolbar.resize(toolbar.sizeHint().width() - 40, toolbar.height());
    EXPECT_TRUE(toolbar.renderMeter().isVisible());
    EXPECT_EQ(toolbar.renderMeter().width(), 40);
    toolbar.resize(toolbar.sizeHint().width() - 41, toolbar.height());
    EXPECT_FALSE(toolbar.renderMeter().isVisible());
    toolbar.resize(toolbar.sizeHint());
    EXPECT_TRUE(toolbar.renderMeter().isVisible());
    EXPECT_EQ(toolbar.renderMeter().width(), 80);
    // The bar is drawn across the middle of the row, filled 45 % from its left.
    const QRect meter = toolbar.renderMeter().geometry();
    // The grabbed image is in device pixels while the geometry is in logical ones, so the sample's
    // coordinates are multiplied by the ratio; on a scaled screen they would otherwise land
    // elsewhere.
    const QImage picture = toolbar.grab().toImage();
    const double ratio = picture.devicePixelRatio();
    // 45 % of 80 is 36, so a sample 20 from the meter's left falls well inside the filled part.
    EXPECT_EQ(picture.pixelColor(int((meter.left() + 20) * ratio), int(toolbar.height() / 2 * ratio)),
              toQColor(Palette::progress));

    // The test leaves the estimate in place; clearing the rendering flag alone has to hide the
    // meter and stop its ticking.
    model().setIsRendering(false);
    EXPECT_FALSE(toolbar.renderMeter().isVisible());
    EXPECT_FALSE(toolbar.renderMeter().isTicking());
}

TEST(RenderEstimateMeter, DrawsNothingBeforeItsDelay)
{
    RenderEstimateMeter meter;
    const auto start = MeterClock::now();
    auto now = start + std::chrono::milliseconds(100);
    // Captured by reference, so assigning to now below moves the meter's time without a new clock
    // or estimate.
    meter.setClock([&now] { return now; });
    meter.setEstimate(start, 0);
    // Nothing is drawn 100 ms after the start and the bar is there at 300 ms; the delay ends
    // somewhere between, and its exact length is not pinned here.
    EXPECT_FALSE(meter.drawsBar());
    now = start + std::chrono::milliseconds(300);
    EXPECT_TRUE(meter.drawsBar());
    EXPECT_EQ(meter.fraction(), 0) << "a zero window shows an empty bar";
}

}  // namespace
}  // namespace quessel
