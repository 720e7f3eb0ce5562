// The crop tool's panel in the inspector over the real model: the aspect menu in its order with
// the divider, choosing and turning a ratio, Reset with its enabled states and tooltips, Done and
// Escape leaving the tool, and row 1 held while the frame waits for a film base. With them the
// tool squares' face rules.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/ImageMat.h"
#include "app/inspector/CropToolBlock.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/inspector/InspectorView.h"
#include "app/inspector/ToolSquareButton.h"
#include "app/inspector/ToolSquareLook.h"
#include "app/workspace/CropAspect.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/shell/AdaptiveInspectorView.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;
using brisane::Rect;

// Runs a real inspector over a bench's model and checks that the crop panel and the model follow
// each other both ways. Some tests change the model or the recipe and read the widgets, others
// work the widgets and read the model. Each fixture test starts with one selected frame, a plain
// grey preview for it and the crop tool already active. The panel is reachable only while that
// tool is active, so a test that leaves the tool must reopen it before touching the panel again.
// The two tool square tests at the end need no model at all.
class CropToolBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        bench.workspace.makeModel();
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        // cv::Mat takes rows first, so this preview is 300 wide and 200 high. The 1 : 1 check
        // further down relies on exactly these two numbers.
        model().modifySourcePreviews([&](auto& previews) {
            previews[frame] = brisane::makeImage(cv::Mat(200, 300, CV_8UC3, cv::Scalar(90, 90, 90)),
                                                 brisane::ColorSpace::sRGB());
        });
        view.resize(340, 800);
        view.show();
        model().setActiveTool(Tool::crop);
        // A fatal failure in SetUp keeps gtest from running the test body, so block() is not
        // reached with a null pointer at the start of a test.
        ASSERT_TRUE(view.cropToolBlock());
    }

    WorkspaceModel& model() { return bench.model(); }
    // Looks the panel up on every call, because it goes away with the tool. Call it only while the
    // crop tool is active; otherwise the pointer is null.
    CropToolBlock& block() { return *view.cropToolBlock(); }
    // Writes the crop and angle straight into the job instead of going through commitCrop, so a
    // test can plant a value such as 80 degrees. Passing no crop clears the one that is there. The
    // frame must still be in the model, since its index is used unchecked.
    void setRecipe(std::optional<Rect> crop, double straighten)
    {
        const std::size_t at = *model().jobIndex(frame);
        model().modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[at].recipe.cropRect = crop ? std::optional(brisane::CGRectCodable(*crop)) : std::nullopt;
            jobs[at].recipe.straightenDegrees = straighten;
        });
    }
    const brisane::NegativeConversionRecipe& recipe() { return model().job(frame)->recipe; }

    // The bench is declared before the view because members are built in this order and destroyed
    // in reverse: the view takes the bench's model and settings, and must be gone before they are.
    test::ShellTestBench bench;
    InspectorView view{bench.model(), bench.settings, makeMaskingPanel};
    brisane::Uuid frame;
};

TEST_F(CropToolBlockTest, ThePanelShowsOnlyWhileTheCropToolIsActive)
{
    EXPECT_TRUE(view.slot(InspectorSlot::cropToolBlock).isVisible());
    EXPECT_TRUE(block().isVisible());
    model().setActiveTool(Tool::filmBase);
    EXPECT_FALSE(view.cropToolBlock());
    EXPECT_FALSE(view.slot(InspectorSlot::cropToolBlock).isVisible());
    model().setActiveTool(Tool::crop);
    EXPECT_TRUE(view.cropToolBlock());
}

TEST_F(CropToolBlockTest, TheAspectMenuListsTheRatiosWithTheRotatedFormsBelowADivider)
{
    QComboBox& menu = block().aspectMenu();
    QStringList entries;
    // QComboBox counts a separator as an item and marks it with this accessible description. The
    // divider therefore holds index 7, and 5 : 4 comes at index 8.
    for (int at = 0; at < menu.count(); ++at)
        entries << (menu.itemData(at, Qt::AccessibleDescriptionRole).toString() == "separator" ? "—"
                                                                                                 : menu.itemText(at));
    EXPECT_EQ(entries.join("|"), "Free|Original|1 : 1|4 : 5|5 : 7|2 : 3|16 : 9|—|5 : 4|7 : 5|3 : 2|9 : 16");
    EXPECT_EQ(menu.toolTip(), "Lock the crop to an aspect ratio. The rotated forms sit below the divider.");
    EXPECT_EQ(menu.currentText(), "Free");

    // Choosing 1 : 1 sets the model's aspect and fits the crop; the model's choice shows.
    menu.setCurrentIndex(2);
    // Setting the index from code does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it by hand.
    Q_EMIT menu.activated(2);
    EXPECT_EQ(model().cropAspect(), CropAspect::square);
    ASSERT_TRUE(recipe().cropRect);
    // The crop is kept in fractions of the frame, so a square has equal sides only once scaled to
    // pixels. At full height, for example, a width of 2/3 gives 200 by 200.
    EXPECT_NEAR(recipe().cropRect->width * 300, recipe().cropRect->height * 200, 1e-9);
    model().setCropAspect(CropAspect::threeByTwo);
    EXPECT_EQ(menu.currentText(), "3 : 2");
}

TEST_F(CropToolBlockTest, TheRotateButtonIsOffForFreeAndSquareAndTurnsTheRatio)
{
    struct Case {
        CropAspect aspect;
        bool enabled;
    };
    // The order matters: 4 : 5 comes last, and the click after the loop starts from that ratio to
    // reach 5 : 4.
    for (const Case& test : {Case{CropAspect::free, false}, Case{CropAspect::square, false},
                             Case{CropAspect::original, true}, Case{CropAspect::fourByFive, true}}) {
        SCOPED_TRACE(std::string(toString(test.aspect)));
        model().setCropAspect(test.aspect);
        EXPECT_EQ(block().rotateButton().isEnabled(), test.enabled);
    }
    EXPECT_EQ(block().rotateButton().toolTip(), "Rotate the aspect ratio (4 : 5 becomes 5 : 4)");
    EXPECT_EQ(block().rotateButton().accessibleName(), "Rotate crop aspect ratio");
    QTest::mouseClick(&block().rotateButton(), Qt::LeftButton);
    EXPECT_EQ(model().cropAspect(), CropAspect::fiveByFour);
    EXPECT_EQ(block().aspectMenu().currentText(), "5 : 4");
}

TEST_F(CropToolBlockTest, ResetIsOnWhenThereIsACropOrAnAngleAndTheFrameDoesNotWait)
{
    const QString resetHelp = "Remove the crop and the straighten angle, and return to the full frame";
    struct Case {
        const char* what;
        std::optional<Rect> crop;
        double straighten;
        bool waits;
        bool enabled;
        QString tooltip;
    };
    // The crop 0.9995 wide shows that a sliver short of the full frame counts as no crop. The
    // waiting case has both a crop and an angle, so only the wait can be what turns Reset off.
    const Case cases[] = {
        {"nothing to reset", std::nullopt, 0, false, false, resetHelp},
        {"a crop of (almost) the whole frame is none", Rect{0, 0, 0.9995, 1}, 0, false, false, resetHelp},
        {"a crop", Rect{0.1, 0.1, 0.5, 0.5}, 0, false, true, resetHelp},
        {"an angle", std::nullopt, -0.3, false, true, resetHelp},
        {"an angle past the limit", std::nullopt, 80, false, true, resetHelp},
        {"waiting for a film base", Rect{0.1, 0.1, 0.5, 0.5}, 4, true, false, InspectorView::awaitingFilmBaseText},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Every case sets the waiting state, the crop and the angle afresh, so nothing carries
        // over from the case before.
        model().setFilmBaseApplyPendingIDs(test.waits ? WorkspaceModel::FrameIDSet{frame}
                                                      : WorkspaceModel::FrameIDSet{});
        setRecipe(test.crop, test.straighten);
        EXPECT_EQ(block().resetButton().isEnabled(), test.enabled);
        EXPECT_EQ(block().resetButton().toolTip(), test.tooltip);
        EXPECT_EQ(block().aspectRow().isEnabled(), !test.waits) << "row 1 is held while the frame waits";
        EXPECT_TRUE(block().doneButton().isEnabled());
    }

    // The last case left the frame waiting, and a disabled button ignores the click, so the wait
    // is lifted first.
    model().setFilmBaseApplyPendingIDs({});
    setRecipe(Rect{0.1, 0.1, 0.5, 0.5}, 12);
    QTest::mouseClick(&block().resetButton(), Qt::LeftButton);
    EXPECT_FALSE(recipe().cropRect);
    EXPECT_EQ(recipe().straightenDegrees, 0);
    EXPECT_FALSE(block().resetButton().isEnabled());
    EXPECT_EQ(model().activeTool(), Tool::crop) << "Reset stays in the tool";
}

TEST_F(CropToolBlockTest, DoneAndEscapeLeaveTheToolAndKeepTheCrop)
{
    EXPECT_EQ(block().doneButton().toolTip(), "Apply and leave the crop tool (Esc)");
    // The angle of 3 is read back only at the end of the test, after both ways out, so it covers
    // Done and Escape together.
    model().commitCrop(Rect{0.1, 0.1, 0.5, 0.5}, 3);
    QTest::mouseClick(&block().doneButton(), Qt::LeftButton);
    EXPECT_FALSE(model().activeTool());
    EXPECT_FALSE(view.cropToolBlock());
    EXPECT_TRUE(recipe().cropRect);
    QApplication::processEvents();  // the panel goes after its click has returned

    model().setActiveTool(Tool::crop);
    view.activateWindow();
    // Keyboard focus takes effect only in an active window, so the test waits for that before
    // giving the menu the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // The menu is fetched again because the tool was left and reopened since the last use of the
    // panel.
    block().aspectMenu().setFocus();
    QTest::keyClick(&block().aspectMenu(), Qt::Key_Escape);
    EXPECT_FALSE(model().activeTool());
    EXPECT_EQ(recipe().straightenDegrees, 3);
}

// The aspect list is a popup of its own: its Escape closes the list alone, and the next Escape
// is the block's exit command.
TEST_F(CropToolBlockTest, EscapeInTheOpenAspectListClosesOnlyTheList)
{
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QComboBox& aspect = block().aspectMenu();
    aspect.setFocus();
    aspect.showPopup();
    // The popup is a window of its own, so window() on the list's view gives the popup and not the
    // inspector.
    QWidget* list = aspect.view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list));
    ASSERT_TRUE(QApplication::focusWidget());
    // The key goes to whichever widget has the focus while the list is open, as a real key press
    // would, and not to the combo box by name.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(list->isVisible()) << "the list closes";
    EXPECT_EQ(model().activeTool(), Tool::crop) << "and the tool stays";

    // Lets the events left over from closing the list run before the second Escape is sent.
    QApplication::processEvents();
    QTest::keyClick(&aspect, Qt::Key_Escape);
    EXPECT_FALSE(model().activeTool()) << "a second Escape leaves the tool";
}

TEST(ToolSquareLook, ColoursFollowSelectionEnablementHoverPressAndRim)
{
    const SRGBColor teal{78, 141, 156};
    const auto grey = [](std::uint8_t level) { return SRGBColor{level, level, level}; };
    struct Case {
        const char* what;
        ToolSquareState state;
        ToolSquareLook look;
    };
    // The state's flags run selected, enabled, hovered, pressed, accent rim. Hover replaces the
    // first two colours even on a selected square, while the teal rim of width 2 stays. A press
    // changes the second colour from 212 to 190, with or without hover. Selection overrides the
    // thinner 1.5 accent rim. Disabling drops hover and press and lowers the last number from 1 to
    // 0.7.
    const Case cases[] = {
        {"resting", {false, true, false, false, false}, {grey(181), grey(74), {grey(96), 0.75}, 1, 1}},
        {"selected", {true, true, false, false, false}, {grey(255), {63, 122, 137}, {teal, 1}, 2, 1}},
        {"hovered", {false, true, true, false, false}, {grey(32), grey(212), {grey(212), 1}, 1, 1}},
        {"hovered while selected", {true, true, true, false, false}, {grey(32), grey(212), {teal, 1}, 2, 1}},
        {"pressed", {false, true, true, true, false}, {grey(32), grey(190), {grey(212), 1}, 1, 1}},
        {"pressed without hover", {false, true, false, true, false}, {grey(32), grey(190), {grey(212), 1}, 1, 1}},
        {"accent rim", {false, true, false, false, true}, {grey(181), grey(74), {teal, 0.85}, 1.5, 1}},
        {"accent rim selected", {true, true, false, false, true}, {grey(255), {63, 122, 137}, {teal, 1}, 2, 1}},
        {"disabled shows no hover or press", {false, false, true, true, false},
         {grey(181), grey(74), {grey(96), 0.75}, 1, 0.7}},
        {"disabled and selected", {true, false, false, false, false}, {grey(255), {63, 122, 137}, {teal, 1}, 2, 0.7}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_EQ(toolSquareLook(test.state), test.look);
    }
}

TEST(ToolSquareButton, KeepsItsSizeAtEveryTextSizeAndDrawsItsState)
{
    ToolSquareButton square(":/icons/crop.svg");
    EXPECT_EQ(square.size(), QSize(51, 51));
    QFont large = square.font();
    // A font far larger than the normal one would widen a size hint that was worked out from the
    // text size.
    large.setPixelSize(40);
    square.setFont(large);
    EXPECT_EQ(square.sizeHint(), QSize(51, 51));
    square.setSelected(true);
    square.setEnabled(false);
    const ToolSquareState state = square.faceState();
    EXPECT_TRUE(state.selected);
    EXPECT_FALSE(state.enabled);
    // Grabbing makes the square paint itself while selected and disabled. Only the existence of
    // the picture is checked; the colours are covered by the table above.
    EXPECT_FALSE(square.grab().isNull());
}

}  // namespace
}  // namespace quessel
