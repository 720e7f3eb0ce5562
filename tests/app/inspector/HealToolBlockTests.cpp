// The heal tool's panel in the inspector over the real model: the fill-mode pill per frame kind
// and "Modeled" while the model cannot be used, the pill a full-width capsule track, the brush slider over 4…60, Done and Escape,
// the undo button's rules and tooltips, Clear, the zoom tiers (an odd factor reads as 2×) and the
// fixed "Fit" in Split; with them the Heal square of the tool row; every control whole in the
// 375-point column at every text size.

#include <cmath>

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/inspector/HealToolBlock.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/ControlMetrics.h"
#include "app/viewkit/SegmentedPicker.h"
#include "app/inspector/ToolButtonRow.h"
#include "app/inspector/ToolSquareButton.h"
#include "app/viewkit/TrackSlider.h"
#include "app/viewkit/ReadOnlyValueBox.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "shell/ShellTestBench.h"
#include "shell/StyleTextSizeKept.h"
#include "shell/WholeOnScreen.h"
#include "support/PictureColours.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;

// Fixture for the panel tests. Each test starts with one selected colour-negative frame, the heal
// tool active and the inspector on screen, so the panel already exists when the test body runs.
// Tests then change the model and read the widgets, or work the widgets and read the model.
class HealToolBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.workspace.makeModel();
        frame = bench.workspace.addFrame("/scans/a.tif");
        // The frame is selected before its film type is set, because the panel shows the settings
        // of the selected frame. A colour negative makes the fill-mode pill read and write the
        // colour choice rather than the black-and-white one.
        model().selectFrames({frame});
        const std::size_t at = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[at].recipe.filmType = brisane::FilmType::colorNegative; });
        view.resize(340, 900);
        view.show();
        // Activating the tool is what puts the panel into the inspector. The assertion guards
        // block(), which dereferences its lookup unchecked: a fatal failure in SetUp keeps the
        // test body from running.
        model().setActiveTool(Tool::brush);
        ASSERT_TRUE(view.findChild<HealToolBlock*>());
    }

    WorkspaceModel& model() { return bench.model(); }
    // Looks the panel up afresh on each call, because switching the tool off removes it and
    // switching it on makes it findable again. A reference taken from one panel must not be used
    // after the tool has been left.
    HealToolBlock& block() { return *view.findChild<HealToolBlock*>(); }
    // Gives the frame count default-made spots without painting. The change goes through
    // modifyJobs, as the other edits to jobs here do, and the panel's buttons are expected to
    // follow it at once.
    void setSpots(std::size_t count)
    {
        const std::size_t at = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[at].recipe.spots.resize(count); });
    }

    // bench must stay declared above view: members are built in this order and destroyed in
    // reverse, and view is built from the bench's model and settings.
    test::ShellTestBench bench;
    InspectorView view{bench.model(), bench.settings, makeMaskingPanel};
    brisane::Uuid frame;
};

TEST_F(HealToolBlockTest, TheHealSquareTogglesThePanel)
{
    ASSERT_TRUE(view.toolButtonRow());
    ToolSquareButton& heal = view.toolButtonRow()->healButton();
    EXPECT_TRUE(heal.isSelected());
    EXPECT_EQ(heal.toolTip(), "Heal: remove dust and scratches by painting over them");
    // The square sits outside the panel, so the panel is expected to be gone as soon as click()
    // returns, and the reference to the square stays good for the second click.
    heal.click();
    EXPECT_FALSE(model().activeTool());
    EXPECT_FALSE(view.findChild<HealToolBlock*>());
    EXPECT_FALSE(heal.isSelected());
    heal.click();
    EXPECT_EQ(model().activeTool(), Tool::brush);
    EXPECT_TRUE(view.findChild<HealToolBlock*>());
}

TEST_F(HealToolBlockTest, ThePillSetsTheFillModeOfTheFramesKind)
{
    SegmentedPicker& pill = block().fillModePill();
    ASSERT_EQ(pill.count(), 2);
    EXPECT_EQ(pill.segment(0).text(), "Sampled");
    EXPECT_EQ(pill.segment(1).text(), "Modeled");
    EXPECT_EQ(pill.currentIndex(), 0);

    // The heal model does not ship here: "Modeled" is disabled and says why.
    EXPECT_FALSE(pill.segment(1).isEnabled());
    EXPECT_EQ(pill.segment(1).toolTip(), "The model is not available.");
    // Availability changes on a live panel, with no events processed in between, so the segment
    // has to update directly from the model's change.
    model().setHealAvailable(true);
    EXPECT_TRUE(pill.segment(1).isEnabled());
    EXPECT_EQ(pill.segment(1).toolTip(), "Every new repair is filled by the model.");

    QTest::mouseClick(&pill.segment(1), Qt::LeftButton);
    // Only the choice for the selected frame's kind may move. The black-and-white mode stays
    // sampled, which is why the pill falls back to segment 0 when the same frame is turned black
    // and white below.
    EXPECT_EQ(model().healFillModeColor(), HealFillMode::model);
    EXPECT_EQ(model().healFillModeBlackAndWhite(), HealFillMode::sampled);
    EXPECT_EQ(pill.currentIndex(), 1);

    const std::size_t at = *model().jobIndex(frame);
    model().modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[at].recipe.filmType = brisane::FilmType::blackAndWhite; });
    EXPECT_EQ(pill.currentIndex(), 0) << "a black-and-white frame keeps its own choice";
}

// The fill-mode pill is a capsule track across the block's whole width: the track in the panel
// colour outlined by the button border, the mode in force a teal capsule on it, the other
// segment showing the track, at every text size.
TEST_F(HealToolBlockTest, TheFillModePillIsAFullWidthCapsuleTrack)
{
    for (const TextSizeStep step : {TextSizeStep::medium, TextSizeStep::extraLarge}) {
        test::StyleTextSizeKept kept;
        ASSERT_NE(kept.style(), nullptr);
        kept.style()->setTextSize(step);
        bench.settings.setTextSize(step);
        // Handling a relayout can post further events, so several rounds run before any geometry
        // or colour is read.
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
        const std::string size = std::to_string(int(step));
        SegmentedPicker& pill = block().fillModePill();
        ASSERT_EQ(pill.shape(), SegmentedPickerShape::capsuleTrack);
        EXPECT_EQ(pill.width(), pill.parentWidget()->contentsRect().width()) << size << ": the block's width";
        // The slider's parent serves as a second measure. Comparing the pill with its own parent
        // alone would also pass if that parent were narrower than the rest of the panel.
        EXPECT_EQ(pill.width(), block().brushSlider().parentWidget()->contentsRect().width()) << size;
        // One point of slack, since an odd width cannot be halved: 301 points would split into 150
        // and 151.
        EXPECT_NEAR(pill.segment(0).width(), pill.segment(1).width(), 1) << size;
        ASSERT_EQ(pill.currentIndex(), 0);

        // A picture of the block, places given in the pill's own points.
        const QImage picture = block().grab().toImage();
        const double ratio = picture.devicePixelRatio();
        const QPoint origin = pill.mapTo(&block(), QPoint(0, 0));
        // Takes a place in the pill's points, shifts it by the pill's origin in the block and
        // scales it to picture pixels. At a ratio of 2, with the pill's top at 10, y = -2 reads
        // pixel row 16.
        const auto at = [&](int x, int y) {
            return picture.pixelColor(int((origin.x() + x) * ratio), int((origin.y() + y) * ratio));
        };
        const int middle = pill.height() / 2;
        // Two points above the pill is bare block, and that colour is the reference for the
        // corners. It must differ from the panel colour, or the corner checks could not tell a
        // square track from a rounded one.
        const QColor behind = at(pill.width() / 2, -2);
        EXPECT_FALSE(test::isNearColour(behind, Palette::panelBackground, 4)) << size << ": the block's own ground";
        EXPECT_EQ(at(1, 1), behind) << size << ": the corner lies outside the capsule";
        EXPECT_EQ(at(pill.width() - 2, pill.height() - 2), behind) << size;
        // At the far left column the curved end reaches the edge only around mid-height, so the
        // outline is read there and with a wider tolerance than the flat fills below.
        EXPECT_TRUE(test::isNearColour(at(0, middle), Palette::buttonBorder, 24))
            << size << ": the outline at its end, " << at(0, middle).name().toStdString();
        const QRect sampled = pill.segment(0).geometry();
        const QRect modeled = pill.segment(1).geometry();
        EXPECT_TRUE(test::isNearColour(at(sampled.left() + 5, middle), Palette::accentDeep, 2))
            << size << ": the mode in force, " << at(sampled.left() + 5, middle).name().toStdString();
        EXPECT_TRUE(test::isNearColour(at(modeled.left() + 5, middle), Palette::panelBackground, 2))
            << size << ": the track under the other mode, " << at(modeled.left() + 5, middle).name().toStdString();

        // Each segment is 28·s high to the nearest pixel (36 at medium, 49 at extra large), inset
        // 3·s in the track, and the mode in force is teal from its top row to its bottom row.
        const int segmentHeight = int(std::lround(28 * textSizeScale(step)));
        EXPECT_EQ(sampled.height(), segmentHeight) << size;
        EXPECT_EQ(modeled.height(), segmentHeight) << size;
        // The inset is rounded separately from the segment height, and the pill's height is built
        // from the two rounded numbers. At medium that is 36 + 2·4 = 44, at extra large 49 + 2·5 =
        // 59.
        EXPECT_EQ(sampled.top(), int(std::lround(3 * textSizeScale(step)))) << size;
        EXPECT_EQ(pill.height(), segmentHeight + 2 * sampled.top()) << size;
        // QRect::bottom() is top + height - 1, so both rows lie inside the segment. Reading them
        // at the centre column avoids the rounded ends.
        for (const int y : {sampled.top(), sampled.bottom()})
            EXPECT_TRUE(test::isNearColour(at(sampled.center().x(), y), Palette::accentDeep, 2))
                << size << ": the capsule at row " << y << ", " << at(sampled.center().x(), y).name().toStdString();

        kept.style()->setTextSize(TextSizeStep::small);
        bench.settings.setTextSize(TextSizeStep::small);
        QCoreApplication::processEvents();
    }
}

TEST_F(HealToolBlockTest, TheBrushSliderAndDoneAndEscape)
{
    TrackSlider& slider = block().brushSlider();
    EXPECT_EQ(slider.lowerBound(), 4);
    EXPECT_EQ(slider.upperBound(), 60);
    EXPECT_EQ(slider.value(), 12);
    // Both directions are covered: a radius set in the model moves the slider, then a value chosen
    // on the slider reaches the model.
    model().setSpotBrushRadius(30);
    EXPECT_EQ(slider.value(), 30);
    slider.onValueChosen(20);
    EXPECT_EQ(model().spotBrushRadius(), 20);

    EXPECT_EQ(block().doneButton().toolTip(), "Leave the heal tool (Esc)");
    block().doneButton().click();
    EXPECT_FALSE(model().activeTool());

    QApplication::processEvents();  // the panel goes after its click has returned
    // This brings up a new panel, so slider above must not be used from here on, and doneButton()
    // is fetched again through block().
    model().setActiveTool(Tool::brush);
    view.activateWindow();
    // Keyboard focus takes effect only in an active window, so the wait comes before setFocus()
    // and the Escape key.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    block().doneButton().setFocus();
    QTest::keyClick(&block().doneButton(), Qt::Key_Escape);
    EXPECT_FALSE(model().activeTool());
}

TEST_F(HealToolBlockTest, UndoAndClearFollowTheirRules)
{
    HoverIconButton& undo = block().undoButton();
    QPushButton& clear = block().clearButton();
    EXPECT_FALSE(undo.isEnabled()) << "nothing to undo";
    EXPECT_FALSE(clear.isEnabled()) << "no spots";
    EXPECT_EQ(undo.toolTip(), "Undo last stroke (Ctrl+Z)");

    setSpots(2);
    EXPECT_TRUE(clear.isEnabled());
    EXPECT_EQ(clear.toolTip(), "Remove all spot heals from this image");
    // Clear has to be a single undo step: one click on undo brings back both spots.
    clear.click();
    EXPECT_TRUE(model().job(frame)->recipe.spots.empty());
    EXPECT_TRUE(undo.isEnabled());
    undo.click();
    EXPECT_EQ(model().job(frame)->recipe.spots.size(), 2u);

    model().setFilmBaseApplyProgress(WorkspaceModel::FilmBaseApplyProgress{});
    EXPECT_FALSE(undo.isEnabled());
    // The disabled state alone proves little, as the button is also disabled when there is nothing
    // to undo. The tooltip shows that the running film base is the reason.
    EXPECT_EQ(undo.toolTip(), "Undo is paused while a film base is applying. It returns when the run finishes.");
    // The frame has its two spots back by now, so Clear is disabled here because the frame is
    // waiting for the film base, not because there is nothing to remove.
    model().modifyFilmBaseApplyPendingIDs([&](WorkspaceModel::FrameIDSet& ids) { ids.insert(frame); });
    EXPECT_FALSE(clear.isEnabled());
    EXPECT_EQ(clear.toolTip(), "Edits to this frame resume when the film base reaches it.");
}

TEST_F(HealToolBlockTest, TheZoomTiersAndTheFixedFitOfSplit)
{
    SegmentedPicker& zoom = block().zoomPicker();
    ASSERT_EQ(zoom.count(), 4);
    EXPECT_EQ(zoom.currentIndex(), 0);
    QTest::mouseClick(&zoom.segment(2), Qt::LeftButton);
    EXPECT_FALSE(model().healZoomFit());
    EXPECT_EQ(model().healZoomFactor(), 4);
    QTest::mouseClick(&zoom.segment(0), Qt::LeftButton);
    EXPECT_TRUE(model().healZoomFit());
    EXPECT_EQ(model().healZoomFactor(), 4) << "Fit keeps the factor";

    struct Row {
        bool fit;
        double factor;
        int tier;
    };
    // Fit wins over whatever factor is stored, so {true, 8} reads as tier 0. A factor of 3 matches
    // no tier and reads as 2×, tier 1. That row stays last because the check after Split expects
    // its tier to be in force.
    for (const Row row : {Row{true, 8, 0}, Row{false, 2, 1}, Row{false, 4, 2}, Row{false, 8, 3}, Row{false, 3, 1}}) {
        model().setHealZoomFit(row.fit);
        model().setHealZoomFactor(row.factor);
        EXPECT_EQ(zoom.currentIndex(), row.tier) << row.fit << " " << row.factor;
    }
    EXPECT_EQ(zoom.toolTip(), "Zoom to 2× for closer Heal touch-ups");

    // isVisible() is true only when every ancestor is shown too, so these checks rely on the view
    // having been shown in SetUp.
    EXPECT_FALSE(block().splitZoomBox().isVisible());
    model().setPreviewMode(WorkspaceModel::PreviewMode::split);
    EXPECT_TRUE(block().splitZoomBox().isVisible());
    EXPECT_EQ(block().splitZoomBox().text(), "Fit");
    EXPECT_FALSE(zoom.isEnabled());
    EXPECT_EQ(zoom.toolTip(), "Zoom tiers apply outside Split compare. Split keeps the fitted heal view.");
    model().setPreviewMode(WorkspaceModel::PreviewMode::positive);
    EXPECT_FALSE(block().splitZoomBox().isVisible());
    EXPECT_EQ(zoom.currentIndex(), 1) << "the stored tier comes back unchanged";
}

TEST_F(HealToolBlockTest, InTheInspectorColumnEveryControlIsWholeAtEveryTextSize)
{
    view.setUsesLegacyScrollers(true);  // the scroll bar always takes its width, as on the desktop
    view.resize(375, 900);
    for (const TextSizeStep step :
         {TextSizeStep::small, TextSizeStep::medium, TextSizeStep::large, TextSizeStep::extraLarge}) {
        test::StyleTextSizeKept kept;
        ASSERT_NE(kept.style(), nullptr);
        kept.style()->setTextSize(step);  // what the main window does first
        bench.settings.setTextSize(step);
        for (int round = 0; round < 5; ++round)
            QCoreApplication::processEvents();
        ASSERT_TRUE(view.findChild<HealToolBlock*>());
        const std::string size = std::to_string(int(step));

        for (const SegmentedPicker* picker : {&block().fillModePill(), &block().zoomPicker()})
            for (int i = 0; i < picker->count(); ++i) {
                EXPECT_TRUE(test::wholeOnScreen(picker->segment(i))) << size << " " << picker->segment(i).text().toStdString();
                // A title can be cut short inside a segment that is itself fully visible, so the
                // text actually shown is compared with the full text as well.
                EXPECT_EQ(picker->segment(i).shownTitle(), picker->segment(i).text()) << size << ": its title whole";
            }
        EXPECT_TRUE(test::wholeOnScreen(block().doneButton())) << size;
        EXPECT_TRUE(test::wholeOnScreen(block().clearButton())) << size;
        EXPECT_TRUE(test::wholeOnScreen(block().undoButton())) << size;

        // Style and settings both return to small, so each pass starts from the same size and the
        // two never disagree when the next one begins.
        kept.style()->setTextSize(TextSizeStep::small);
        bench.settings.setTextSize(TextSizeStep::small);
        QCoreApplication::processEvents();
    }
}

}  // namespace
}  // namespace quessel
