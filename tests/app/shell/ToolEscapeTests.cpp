// Escape leaves the active tool (crop, heal, film base, white balance, detail) from anywhere in
// the main window, also with the focus on a queue control or an inspector slider or button; with
// Control or Alt held, under the mask tool, in another window or in a popup the key passes on
// untouched, and while a slider value box is being typed into it drops the typed value first.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "Brisane/model/NegativeConversionJob.h"
#include "ShellTestBench.h"
#include "app/inspector/ColorSectionControls.h"
#include "app/inspector/ConversionSection.h"
#include "app/inspector/CropToolBlock.h"
#include "app/inspector/FilmBaseControls.h"
#include "app/inspector/InspectorView.h"
#include "app/inspector/SliderSection.h"
#include "app/queue/QueueListView.h"
#include "app/queue/QueueView.h"
#include "app/shell/WorkspaceView.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/SliderValueBox.h"
#include "app/viewkit/TrackSlider.h"
#include "app/viewkit/WhiteBalancePickerButton.h"
#include "app/workspace/SliderRowValueBoxEdits.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;

// These tests send Escape to widgets of a real WorkspaceView and then read the model's active
// tool, which is empty once the tool was left. The fixture owns the bench with the model, the
// window built over it and one selected frame. Each test first waits for the window to be active,
// then sets a tool, moves the focus, sends the key and compares. Pending slider edits are counted
// through free functions outside the fixture, so each edit a test begins has to be ended again.
class ToolEscapeTest : public ::testing::Test {
protected:
    ToolEscapeTest()
    {
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().modifyJobs([&](auto& jobs) { jobs[0].recipe.filmType = brisane::FilmType::colorNegative; });
        model().selectFrames({frame});
        view.resize(1400, 900);
        view.show();
        view.activateWindow();
        QCoreApplication::processEvents();
        // toggle() would close a section that is already open, so it runs only on a collapsed one.
        // The slider and value box used as key targets are in this section, and a hidden widget
        // cannot hold the focus.
        if (!inspector().toneSection()->isExpanded())
            inspector().toneSection()->toggle();
    }
    ~ToolEscapeTest() override
    {
        // Ends what a test began and did not end, because the count outlives this fixture and
        // would hold Escape back in later tests. With openEdits at 0 the loop does nothing.
        while (openEdits-- > 0)
            sliderRow::valueBoxEditEnded();
    }

    WorkspaceModel& model() { return bench.model(); }
    InspectorView& inspector() { return *view.findChild<InspectorView*>(); }
    QWidget& queueList() { return view.findChild<QueueView*>()->list(); }
    // The first tone row has to stay the exposure row: the typed-value test types into it and
    // compares recipe.exposure.
    SliderRow& exposure() { return *inspector().toneSection()->rows().at(0); }
    // Clears the tool between cases, since a case that expects the key to pass on ends with its
    // tool still active. The mask tool has an exit call of its own.
    void leaveTheTool()
    {
        if (model().activeTool() == Tool::mask)
            model().exitMaskTool();
        else
            model().setActiveTool(std::nullopt);
    }

    test::ShellTestBench bench;
    // Declared after the bench, whose model and settings it is built from, so it is also destroyed
    // before them.
    WorkspaceView view{bench.model(), bench.settings};
    brisane::Uuid frame;
    int openEdits = 0;
};

TEST_F(ToolEscapeTest, EscapeAnywhereInTheWindowLeavesTheToolUnlessTheKeyIsSomeoneElses)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Having no parent makes the field a top-level window, so its key events do not travel up
    // through the main window.
    QLineEdit otherWindow;  // a field of another window, as the Settings window has
    otherWindow.show();

    struct Case {
        const char* label;
        Tool tool;
        Qt::KeyboardModifiers modifiers;
        // Called when the case runs, so the widget is looked up at that moment and not when the
        // table is built.
        std::function<QWidget&()> target;
        bool typingCounted;  // a value box somewhere has a typed value pending
        // Empty where Escape leaves the tool, otherwise the same tool the case started with.
        std::optional<Tool> after;
    };
    const auto queue = [this]() -> QWidget& { return queueList(); };
    const auto slider = [this]() -> QWidget& { return exposure().slider(); };
    const auto canvas = [this]() -> QWidget& { return view.previewView(); };
    // Shift is the one modifier here that still lets Escape leave the tool; Meta holds it back as
    // Control and Alt do.
    const Case cases[] = {
        {"film base, Escape on the queue", Tool::filmBase, Qt::NoModifier, queue, false, std::nullopt},
        {"film base, Escape on a slider", Tool::filmBase, Qt::NoModifier, slider, false, std::nullopt},
        {"white balance, Escape on a slider", Tool::whiteBalance, Qt::NoModifier, slider, false, std::nullopt},
        {"white balance, Escape on the queue", Tool::whiteBalance, Qt::NoModifier, queue, false, std::nullopt},
        {"crop, Escape on the queue", Tool::crop, Qt::NoModifier, queue, false, std::nullopt},
        {"heal, Escape on a slider", Tool::brush, Qt::NoModifier, slider, false, std::nullopt},
        {"detail, Escape on the queue", Tool::detail, Qt::NoModifier, queue, false, std::nullopt},
        {"film base, Escape in the canvas", Tool::filmBase, Qt::NoModifier, canvas, false, std::nullopt},
        {"Shift does not matter", Tool::whiteBalance, Qt::ShiftModifier, queue, false, std::nullopt},
        {"Control held", Tool::filmBase, Qt::ControlModifier, slider, false, Tool::filmBase},
        {"Alt held", Tool::whiteBalance, Qt::AltModifier, queue, false, Tool::whiteBalance},
        {"Meta held", Tool::detail, Qt::MetaModifier, queue, false, Tool::detail},
        {"a value box is being typed into", Tool::detail, Qt::NoModifier, queue, true, Tool::detail},
        {"the same under another tool", Tool::filmBase, Qt::NoModifier, queue, true, Tool::filmBase},
        {"masking is left by the inspector and the canvas", Tool::mask, Qt::NoModifier, queue, false, Tool::mask},
        {"another window", Tool::filmBase, Qt::NoModifier, [&]() -> QWidget& { return otherWindow; }, false,
         Tool::filmBase},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        model().setActiveTool(test.tool);
        // Without this check, a tool that never became active would pass the cases that expect
        // none afterwards.
        ASSERT_EQ(model().activeTool(), test.tool);
        // Raises only the count, with no text typed and the focus on the queue, so the case shows
        // that a pending edit anywhere keeps the tool. openEdits goes from 0 to 1 here and back to
        // 0 below.
        if (test.typingCounted) {
            sliderRow::valueBoxEditBegan();
            ++openEdits;
        }
        QWidget& target = test.target();
        target.setFocus();
        // The widget overload delivers the key straight to the target, so the case does not depend
        // on which window is active.
        QTest::keyClick(&target, Qt::Key_Escape, test.modifiers);
        EXPECT_EQ(model().activeTool(), test.after);
        while (openEdits > 0) {
            sliderRow::valueBoxEditEnded();
            --openEdits;
        }
        leaveTheTool();
    }
}

TEST_F(ToolEscapeTest, PickFilmBaseAndTheWhiteBalancePickerEndWithEscapeFromTheirOwnButtons)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QPushButton& pick = inspector().conversionSection()->filmBaseGroup().pickButton();
    pick.click();
    ASSERT_EQ(model().activeTool(), Tool::filmBase);
    // click() does not move the focus, so the button is given it before the key is sent.
    pick.setFocus();
    QTest::keyClick(&pick, Qt::Key_Escape);
    // Tests whether the optional holds a tool at all, not which one.
    EXPECT_FALSE(model().activeTool()) << "Pick Film Base ended without a click on the canvas";

    ColorSectionControls* colour = inspector().colorSectionControls();
    ASSERT_NE(colour, nullptr);
    WhiteBalancePickerButton& eyedropper = colour->eyedropper();
    eyedropper.click();
    ASSERT_EQ(model().activeTool(), Tool::whiteBalance);
    ASSERT_TRUE(eyedropper.isChecked());
    eyedropper.setFocus();
    QTest::keyClick(&eyedropper, Qt::Key_Escape);
    EXPECT_FALSE(model().activeTool()) << "white-balance sampling ended";
    // The button has to follow the model: a tool ended by the key must not leave the picker
    // looking pressed.
    EXPECT_FALSE(eyedropper.isChecked());
}

TEST_F(ToolEscapeTest, TheFirstEscapeDropsATypedValueAndTheNextLeavesTheTool)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    // Read before typing, to show below that the dropped 1.5 never reached the recipe.
    const double before = model().job(frame)->recipe.exposure;
    model().setActiveTool(Tool::whiteBalance);
    SliderValueBox& box = exposure().valueBox();
    box.setFocus();
    // With the whole text selected, the typed characters replace the shown value instead of being
    // inserted into it.
    box.selectAll();
    QTest::keyClicks(&box, "1.5");
    // With nothing pending, the first Escape would rightly leave the tool and the checks below
    // would mean nothing.
    ASSERT_TRUE(exposure().hasPendingEdit());
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(exposure().hasPendingEdit()) << "the typed value is dropped";
    EXPECT_EQ(model().activeTool(), Tool::whiteBalance) << "the first Escape is the typed value's";
    EXPECT_EQ(model().job(frame)->recipe.exposure, before);
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(model().activeTool()) << "the next one leaves the tool";
}

// The crop block's aspect list is a popup of its own: its Escape closes the list alone, whichever
// way the window system hands the key over (to the list with the focus, to the list's window, or
// to the main window while the list holds no keyboard grab); the next Escape leaves the tool.
TEST_F(ToolEscapeTest, EscapeInAnOpenPopupClosesThePopupAndKeepsTheTool)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    model().setActiveTool(Tool::crop);
    // Lets the inspector react to the new tool before its crop block is asked for.
    QCoreApplication::processEvents();
    ASSERT_NE(inspector().cropToolBlock(), nullptr);
    QComboBox& aspect = inspector().cropToolBlock()->aspectMenu();
    struct Case {
        const char* way;
        // Run only once the popup is open: the focus widget and the active popup are looked up at
        // the press, not when the table is built.
        std::function<void()> press;
    };
    const Case cases[] = {
        {"to the list with the focus", [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); }},
        {"to the list's window",
         [] { QTest::keyClick(QApplication::activePopupWidget()->windowHandle(), Qt::Key_Escape); }},
        {"to the main window", [this] { QTest::keyClick(view.windowHandle(), Qt::Key_Escape); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.way);
        aspect.setFocus();
        aspect.showPopup();
        // The list's own top-level window, which is what has to close, not the combo box.
        QWidget* popup = aspect.view()->window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
        test.press();
        EXPECT_FALSE(popup->isVisible()) << "the popup closes";
        EXPECT_EQ(model().activeTool(), Tool::crop) << "and the tool stays";
        // Lets events left over from closing be handled before the next round opens the list
        // again.
        QCoreApplication::processEvents();
    }
    // The same press as the last case, but with no popup open, so now it reaches the tool.
    QTest::keyClick(view.windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(model().activeTool()) << "the next Escape leaves the tool";
}

}  // namespace
}  // namespace quessel
