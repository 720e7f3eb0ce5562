// The main window's brush keys: which keys step what, and when a key is consumed or goes on to
// the focused widget; the model learns the main window.
#include <vector>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "ShellTestBench.h"
#include "app/shell/BracketKeyMonitor.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/WeakWindowReference.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {
namespace {

using test::ShellTestBench;

// One key press and the step expected from it; the name only labels a failure.
struct StepCase {
    const char* name;
    int key;
    bool shift;
    bool command;
    // Empty when the key is not a brush key and has to be left to others.
    std::optional<BracketStep> step;
};

TEST(BracketKeyMonitor, KeysAndModifiersGiveTheirSteps)
{
    // A brace steps the feather whatever the Shift flag says, because the character itself is the
    // shifted bracket. The command flag overrules both: neither bracket nor brace gives a step
    // with it.
    const StepCase cases[] = {
        {"[ smaller", Qt::Key_BracketLeft, false, false, BracketStep{-1, false}},
        {"] larger", Qt::Key_BracketRight, false, false, BracketStep{+1, false}},
        {"Shift+[ feather", Qt::Key_BracketLeft, true, false, BracketStep{-1, true}},
        {"{ feather without Shift", Qt::Key_BraceLeft, false, false, BracketStep{-1, true}},
        {"} feather", Qt::Key_BraceRight, true, false, BracketStep{+1, true}},
        {"Ctrl+[ is the menu's", Qt::Key_BracketLeft, false, true, std::nullopt},
        {"Ctrl+} is the menu's", Qt::Key_BraceRight, true, true, std::nullopt},
        {"another key", Qt::Key_A, false, false, std::nullopt},
        {"parenthesis", Qt::Key_ParenLeft, false, false, std::nullopt},
    };
    for (const StepCase& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(bracketStepOf(row.key, row.shift, row.command), row.step);
    }
}

// A main window with a focused text field and a monitor whose brush step is recorded.
struct MonitoredWindow {
    // The callback given to the monitor captures this, so the object has to stay where it was
    // built and must not be copied or moved.
    explicit MonitoredWindow(ShellTestBench& bench)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&content);
        new QVBoxLayout(&content);
        // Adding the field to the layout makes it a child of content, which then deletes it.
        content.layout()->addWidget(field);
        new BracketKeyMonitor(bench.model(), content, [this](WorkspaceModel&, int direction, bool feather) {
            steps.push_back({direction, feather});
            return answer;
        });
        // The window is shown before the field takes the focus, so the keys go to a visible field.
        window.show();
        field->setFocus();
    }

    QWidget window;
    // Declared after window, whose child it becomes, so it is destroyed first and detaches itself.
    // In the other order the window would delete a member it does not own.
    QWidget content;
    QLineEdit* field = new QLineEdit;
    std::vector<BracketStep> steps;
    // What the callback returns: true means the step used the key. It is read at each key press,
    // so a test can change it between two keys.
    bool answer = false;
};

TEST(BracketKeyMonitor, AKeyTheStepUsesIsConsumedAndOneItDoesNotUseReachesTheField)
{
    ShellTestBench bench;
    MonitoredWindow main(bench);
    main.answer = true;
    QTest::keyClick(main.field, Qt::Key_BracketRight);
    EXPECT_EQ(main.field->text(), QString());
    main.answer = false;
    QTest::keyClick(main.field, Qt::Key_BracketLeft);
    EXPECT_EQ(main.field->text(), QStringLiteral("["));
    // Both keys were offered to the step, including the one that reached the field: the answer
    // decides what becomes of the key, not whether the step is asked.
    EXPECT_EQ(main.steps, (std::vector<BracketStep>{{+1, false}, {-1, false}}));
}

TEST(BracketKeyMonitor, ShiftedKeysStepTheFeather)
{
    ShellTestBench bench;
    MonitoredWindow main(bench);
    main.answer = true;
    // Shift with a bracket may be reported as the brace or as the bracket itself, so both forms
    // are sent and have to step the feather.
    QTest::keyClick(main.field, Qt::Key_BraceLeft, Qt::ShiftModifier);
    QTest::keyClick(main.field, Qt::Key_BracketRight, Qt::ShiftModifier);
    EXPECT_EQ(main.steps, (std::vector<BracketStep>{{-1, true}, {+1, true}}));
    EXPECT_EQ(main.field->text(), QString());
}

TEST(BracketKeyMonitor, TheNameFieldCommandKeysAndOtherKeysPassWithoutAStep)
{
    ShellTestBench bench;
    MonitoredWindow main(bench);
    main.answer = true;
    QTest::keyClick(main.field, Qt::Key_BracketLeft, Qt::ControlModifier);
    QTest::keyClick(main.field, Qt::Key_BracketRight, Qt::AltModifier);
    QTest::keyClick(main.field, Qt::Key_A);
    // Only the model's flag changes; the focus stays in the same field. With the flag set, a plain
    // bracket is typed instead of stepping, even though the callback would use it.
    bench.model().setFilmBaseNameFieldFocused(true);
    QTest::keyClick(main.field, Qt::Key_BracketLeft);
    EXPECT_TRUE(main.steps.empty());
    // Only the end of the text is checked, which leaves open whether the Ctrl and Alt presses put
    // anything in the field.
    EXPECT_TRUE(main.field->text().endsWith(QStringLiteral("a[")));
}

TEST(BracketKeyMonitor, KeysOfOtherWindowsAreNotHandled)
{
    ShellTestBench bench;
    MonitoredWindow main(bench);
    main.answer = true;
    // A window of its own, outside the content widget the monitor was given, though in the same
    // application.
    QLineEdit other;  // the Settings or Help window
    other.show();
    QTest::keyClick(&other, Qt::Key_BracketLeft);
    EXPECT_TRUE(main.steps.empty());
    EXPECT_EQ(other.text(), QStringLiteral("["));
}

TEST(BracketKeyMonitor, TheMainWindowViewTellsTheModelItsWindowAndPassesKeysWithoutABrush)
{
    // The inner block ends the window's life, and its child view's with it, while the model lives
    // on; the model's reference then has to read as null instead of pointing to a destroyed
    // window.
    ShellTestBench bench;
    {
        QWidget window;
        auto* view = new WorkspaceView(bench.model(), bench.settings);
        auto* field = new QLineEdit(view);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(view);
        window.show();
        EXPECT_EQ(bench.model().workspaceWindow().get(), &window);
        field->setFocus();
        QTest::keyClick(field, Qt::Key_BracketRight);
        EXPECT_EQ(field->text(), QStringLiteral("]"));  // no brush tool yet: the key goes on
    }
    EXPECT_EQ(bench.model().workspaceWindow().get(), nullptr);
}

}  // namespace
}  // namespace quessel

namespace quessel {
namespace {

// The program's own wiring: with the heal tool active the brackets step the heal brush; Shift
// with them is used (so consumed) and changes nothing.
TEST(BracketKeyMonitor, TheMainWindowsBracketsStepTheHealBrush)
{
    ShellTestBench bench;
    WorkspaceView window(bench.model(), bench.settings);
    window.show();
    WorkspaceModel& model = bench.model();
    model.setActiveTool(WorkspaceModel::Tool::brush);
    // Sent to the view itself, so no text field is involved.
    QTest::keyClick(&window, Qt::Key_BracketRight);
    EXPECT_NEAR(model.spotBrushRadius(), 13.44, 1e-9);
    QTest::keyClick(&window, Qt::Key_BracketLeft);
    // The step is a proportion of the current radius: 13.44 × 0.88 = 11.8272. The value before the
    // first key would be 12 if the larger step is × 1.12, so one step up and one down do not
    // return to the start.
    EXPECT_NEAR(model.spotBrushRadius(), 11.8272, 1e-9);
    const double before = model.spotBrushRadius();
    QTest::keyClick(&window, Qt::Key_BraceRight, Qt::ShiftModifier);
    // Compared exactly, since the radius must not be touched at all.
    EXPECT_EQ(model.spotBrushRadius(), before);
    model.setActiveTool(std::nullopt);
}

}  // namespace
}  // namespace quessel
