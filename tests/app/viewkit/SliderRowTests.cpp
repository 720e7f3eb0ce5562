// The slider row through the real model: a drag is one undo step with one stream bracket, a
// typed value commits on each of its occasions as an undo step of its own and only into the
// frame it was typed for, Escape and outside changes drop it, a double-click resets.

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/viewkit/InspectorContext.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/viewkit/SliderRow.h"
#include "app/viewkit/SliderValueBox.h"
#include "app/viewkit/TrackSlider.h"
#include "app/viewkit/ValueBoxEditEnding.h"
#include "app/workspace/SliderRowValueBoxEdits.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "shell/ShellTestBench.h"

namespace quessel {
namespace {

using brisane::NegativeConversionRecipe;

// Drives one exposure row with simulated mouse and key input and reads the outcome from the model.
// Input to the slider or the value box goes through the binding into the recipe of the selected
// frame, a; the model's propertyChanged then leads back to the row, which refreshes. Frame b is
// there to show that edits stay with the frame they were made for. The slider's callback counts
// begins and ends and passes the stream state on to the model, so the tests can check the bracket
// from both sides.
class SliderRowTest : public ::testing::Test {
public:
    void SetUp() override
    {
        bench.workspace.makeModel();
        a = bench.workspace.addFrame("/scans/a.tif");
        b = bench.workspace.addFrame("/scans/b.tif");
        model().selectFrames({a});
        context.setValueBoxScope(inspectorValueBoxScope(bench.sharedModel()));
        // The scope is renewed before the refresh, so the row refreshes with the current
        // selection's scope already in place. The lambda uses row, which is null until it is built
        // below, so nothing between here and there may change the model. With window as the
        // receiver, the connection ends when window is destroyed.
        QObject::connect(&bench.model().notifier(), &WorkspaceModelNotifier::propertyChanged, &window, [this] {
            context.setValueBoxScope(inspectorValueBoxScope(bench.sharedModel()));
            row->refresh();
        });
        SliderRowSpec spec{"Exposure", -4, 4, "%+.2f", 0, std::nullopt, SliderTrack::greyRamp};
        row = new SliderRow(spec, binding.number(&NegativeConversionRecipe::exposure), &context, [this](bool active) {
            (active ? begins : ends) += 1;
            model().setSliderStreamActive(active);
        });
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(row);
        // A second widget that can take the focus, so tests can make the value box lose it.
        elsewhere = new QLineEdit;
        layout->addWidget(elsewhere);
        window.resize(260, 160);
        window.show();
        QApplication::setActiveWindow(&window);
        // Focus changes reach widgets only in an active window, and several tests depend on them.
        // A failure here is fatal, so the test body does not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    WorkspaceModel& model() { return bench.model(); }
    double exposureOf(const brisane::Uuid& frame) { return model().job(frame)->recipe.exposure; }
    std::size_t steps() { return model().undoStack().size(); }
    // Leaves the text typed but not committed. Selecting everything first makes the keys replace
    // the shown value instead of adding to it, and taking the focus lets a later focus loss count
    // as one, also after an earlier step moved the focus away.
    void type(const QString& text)
    {
        row->valueBox().setFocus();
        row->valueBox().selectAll();
        QTest::keyClicks(&row->valueBox(), text);
    }

    test::ShellTestBench bench;
    brisane::Uuid a;
    brisane::Uuid b;
    RecipeBinding binding{bench.model()};
    InspectorContext context;
    // Owns row and elsewhere through its layout. Members are destroyed in reverse order, so the
    // row is gone before the context and the binding it was given.
    QWidget window;
    SliderRow* row = nullptr;
    QLineEdit* elsewhere = nullptr;
    int begins = 0;
    int ends = 0;
};

TEST_F(SliderRowTest, ADragIsOneUndoStepWithOneStreamBracket)
{
    TrackSlider& slider = row->slider();
    const int y = slider.height() / 2;
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(10, y));
    for (int x = 20; x <= slider.width() - 20; x += 20)
        QTest::mouseMove(&slider, QPoint(x, y));
    // Read while the button is still down: the bracket has to stay open across all the moves, and
    // only the release brings the count back to 0.
    EXPECT_EQ(model().interactiveSliderStreamCount(), 1);
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(slider.width() - 1, y));
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0);
    EXPECT_EQ(steps(), 1u);
    EXPECT_GT(exposureOf(a), 0.0);
    // The box shows hundredths, so the recipe's value is rounded the same way before the two are
    // compared: 3.976 would have to read 3.98.
    EXPECT_EQ(row->valueBox().text().toDouble(), std::round(exposureOf(a) * 100) / 100);
}

TEST_F(SliderRowTest, HidingTheRowMidDragEndsTheBracketOnce)
{
    TrackSlider& slider = row->slider();
    QTest::mousePress(&slider, Qt::LeftButton, {}, QPoint(30, slider.height() / 2));
    row->hide();
    // If hiding the row and this release both closed the bracket, ends would read 2.
    QTest::mouseRelease(&slider, Qt::LeftButton, {}, QPoint(40, slider.height() / 2));
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(model().interactiveSliderStreamCount(), 0);
}

TEST_F(SliderRowTest, ADisabledSliderIgnoresDrags)
{
    row->setEnabled(false);
    QTest::mouseClick(&row->slider(), Qt::LeftButton, {}, QPoint(30, row->slider().height() / 2));
    EXPECT_EQ(begins, 0);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(exposureOf(a), 0.0);
}

TEST_F(SliderRowTest, EachOccasionCommitsTheTypedValueAsAStepOfItsOwn)
{
    struct Occasion {
        const char* what;
        std::function<void(SliderRowTest&)> commit;
    };
    const Occasion occasions[] = {
        {"Return", [](SliderRowTest& t) { QTest::keyClick(&t.row->valueBox(), Qt::Key_Return); }},
        {"focus loss", [](SliderRowTest& t) { t.elsewhere->setFocus(); }},
        {"a click elsewhere", [](SliderRowTest& t) { QTest::mouseClick(t.elsewhere, Qt::LeftButton); }},
        {"a Ctrl shortcut", [](SliderRowTest& t) { QTest::keyClick(&t.row->valueBox(), Qt::Key_S, Qt::ControlModifier); }},
        {"the application losing activation",
         [](SliderRowTest& t) { Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive); (void)t; }},
        {"the ordered shutdown", [](SliderRowTest&) { endSliderValueBoxEditingForTermination(); }},
    };
    // The rounds share one frame and one undo stack. Typed values run 0.5, 1.0 and so on to 3.0,
    // so each differs from the last and has to add a step, and all stay below the row's upper
    // limit of 4.
    double typed = 0.5;
    std::size_t expectedSteps = 0;
    for (const Occasion& occasion : occasions) {
        type(QString::number(typed));
        // The count covers edits in progress: 1 while the text is pending, and back to 0 once the
        // occasion has committed it.
        EXPECT_EQ(sliderRow::valueBoxEditCount(), 1) << occasion.what;
        occasion.commit(*this);
        ++expectedSteps;
        EXPECT_DOUBLE_EQ(exposureOf(a), typed) << occasion.what;
        EXPECT_EQ(steps(), expectedSteps) << occasion.what;
        EXPECT_FALSE(row->hasPendingEdit()) << occasion.what;
        EXPECT_EQ(sliderRow::valueBoxEditCount(), 0) << occasion.what;
        typed += 0.5;
    }
    EXPECT_EQ(exposureOf(b), 0.0);
}

TEST_F(SliderRowTest, CtrlZWithAPendingValueCommitsItAndUndoesIt)
{
    QAction undo("Undo");
    undo.setShortcut(QKeySequence::Undo);
    undo.setShortcutContext(Qt::ApplicationShortcut);
    window.addAction(&undo);
    int undone = 0;
    // Counting the action's runs shows that the key reached it and was not used up by the field's
    // own text undo.
    QObject::connect(&undo, &QAction::triggered, [&] {
        ++undone;
        model().undoOrRedo(false);
    });
    type("2.5");
    QTest::keyClick(&row->valueBox(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undone, 1);
    EXPECT_EQ(exposureOf(a), 0.0);
    // An exposure of 0 would also result if the typed value had just been dropped. The entry to
    // redo proves that 2.5 was committed first and then undone.
    EXPECT_EQ(model().redoStack().size(), 1u);
    EXPECT_EQ(row->valueBox().text(), "0");
}

TEST_F(SliderRowTest, OpeningTheMenuBarCommitsOtherPopupsDoNot)
{
    QMenuBar bar(&window);
    QMenu* file = bar.addMenu("File");
    QMenu* recent = file->addMenu("Open Recent");
    recent->addAction("a.tif");
    QMenu contextMenu;
    contextMenu.addAction("Copy");

    type("1.5");
    contextMenu.popup(window.mapToGlobal(QPoint(5, 5)));
    contextMenu.close();
    EXPECT_TRUE(row->hasPendingEdit()) << "a popup outside the main menu commits only through its click";
    // Opened directly, without File: a menu nested below the bar has to count as part of the main
    // menu too.
    recent->popup(window.mapToGlobal(QPoint(5, 5)));
    recent->close();
    EXPECT_FALSE(row->hasPendingEdit());
    EXPECT_EQ(exposureOf(a), 1.5);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(SliderRowTest, EscapeDropsOnlyAPendingValueAndTextEditingKeysKeepIt)
{
    type("3");
    // Ctrl alone does not decide: Ctrl+S commits a pending value, while this key works on the text
    // and must leave it pending.
    QTest::keyClick(&row->valueBox(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(row->hasPendingEdit()) << "Ctrl+A selects the text";
    QTest::keyClick(&row->valueBox(), Qt::Key_Escape);
    EXPECT_FALSE(row->hasPendingEdit());
    EXPECT_EQ(row->valueBox().text(), "0");
    EXPECT_EQ(exposureOf(a), 0.0);
    EXPECT_EQ(steps(), 0u);
    EXPECT_EQ(sliderRow::valueBoxEditCount(), 0);
}

TEST_F(SliderRowTest, ARightClickInTheFieldDoesNotCommit)
{
    type("1");
    // Qt gives this reason when a popup such as the field's context menu takes the focus. Sending
    // the event by hand tests the reason without opening a menu.
    QFocusEvent popupFocus(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(&row->valueBox(), &popupFocus);
    EXPECT_TRUE(row->hasPendingEdit());
    EXPECT_EQ(exposureOf(a), 0.0);
}

TEST_F(SliderRowTest, AnOutsideChangeOrANewFrameDiscardsThePendingValue)
{
    type("1.5");
    // Changes the same frame behind the box, so the box must show the new 0.25 and not the typed
    // 1.5.
    binding.edit([](NegativeConversionRecipe& r) { r.exposure = 0.25; });
    EXPECT_FALSE(row->hasPendingEdit());
    EXPECT_EQ(row->valueBox().text(), "0.25");

    type("3");
    model().selectFrames({b});
    EXPECT_FALSE(row->hasPendingEdit());
    // This call commits a pending value, as the occasions test shows. If the 3 were still held, it
    // would land in one of the frames here.
    endSliderValueBoxEditingForTermination();
    EXPECT_EQ(exposureOf(a), 0.25);
    EXPECT_EQ(exposureOf(b), 0.0);
    EXPECT_EQ(sliderRow::valueBoxEditCount(), 0);
}

TEST_F(SliderRowTest, TheLocaleOfTheRowReadsTheTypedValue)
{
    row->setLocale(QLocale(QLocale::German, QLocale::Germany));
    type("1,25");
    QTest::keyClick(&row->valueBox(), Qt::Key_Return);
    EXPECT_EQ(exposureOf(a), 1.25);
    EXPECT_EQ(row->valueBox().text(), "1,25");
    // Text that is no number in the row's locale changes nothing on Return, and the box goes back
    // to the last value.
    type("zwei");
    QTest::keyClick(&row->valueBox(), Qt::Key_Return);
    EXPECT_EQ(exposureOf(a), 1.25);
    EXPECT_EQ(row->valueBox().text(), "1,25");
}

TEST_F(SliderRowTest, DoubleClickingTheNameResetsInOneBracketAndOneStep)
{
    binding.edit([](NegativeConversionRecipe& r) { r.exposure = 1.5; });
    model().setLastRecipeEditDate(std::nullopt);
    // Taken after the edit to 1.5, so that only steps added by the double-clicks count.
    const std::size_t before = steps();
    QTest::mouseDClick(&row->nameLabel(), Qt::LeftButton);
    EXPECT_EQ(exposureOf(a), 0.0);
    EXPECT_EQ(begins, 1);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(steps(), before + 1);

    QTest::mouseDClick(&row->nameLabel(), Qt::LeftButton);
    EXPECT_EQ(begins, 1) << "already at the default";
    EXPECT_EQ(steps(), before + 1);

    // Away from the default again, so that a reset, if it happened, would show.
    binding.edit([](NegativeConversionRecipe& r) { r.exposure = 1; });
    row->setEnabled(false);
    QTest::mouseDClick(&row->nameLabel(), Qt::LeftButton);
    EXPECT_EQ(exposureOf(a), 1.0) << "a disabled row does not reset";
}

TEST_F(SliderRowTest, AccessibleNamesValuesAndHelp)
{
    QAccessibleInterface* slider = QAccessible::queryAccessibleInterface(&row->slider());
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->text(QAccessible::Name), "Exposure");
    // Two decimals as in the row's format, but without the plus sign that %+.2f would write.
    EXPECT_EQ(slider->text(QAccessible::Value), "0.00");
    binding.edit([](NegativeConversionRecipe& r) { r.exposure = 0.5; });
    EXPECT_EQ(slider->text(QAccessible::Value), "0.50");
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(&row->valueBox());
    EXPECT_EQ(box->text(QAccessible::Name), "Exposure value");
    EXPECT_EQ(box->text(QAccessible::Description), "Brighten or darken the selected image area.");
    EXPECT_EQ(row->valueBox().toolTip(), "Brighten or darken the selected image area. Type a value and press Return.");
    EXPECT_EQ(row->nameLabel().toolTip(),
              "Brighten or darken the selected image area. Double-click the name to reset.");
    auto* actions = slider->actionInterface();
    ASSERT_NE(actions, nullptr);
    actions->doAction(QAccessibleActionInterface::increaseAction());
    // One step adds 0.08, a hundredth of the span from -4 to 4.
    EXPECT_DOUBLE_EQ(exposureOf(a), 0.58);
    EXPECT_EQ(begins, 0) << "no bracket for accessibility steps";
}

}  // namespace
}  // namespace quessel
