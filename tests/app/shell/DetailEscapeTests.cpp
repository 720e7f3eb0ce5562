// Escape leaves the detail tool from anywhere in the main window, also with the focus on a queue
// control; with Control or Alt held, while a slider value box is being typed into, under another
// tool or in another window the key passes on untouched.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "ShellTestBench.h"
#include "app/queue/QueueListView.h"
#include "app/queue/QueueView.h"
#include "app/shell/WorkspaceView.h"
#include "app/workspace/SliderRowValueBoxEdits.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {
namespace {

using Tool = WorkspaceModel::Tool;

class DetailEscapeTest : public ::testing::Test {
protected:
    DetailEscapeTest()
    {
        frame = bench.workspace.addFrame("/scans/a.tif");
        model().selectFrames({frame});
        view.resize(1400, 900);
        view.show();
        view.activateWindow();
    }
    ~DetailEscapeTest() override
    {
        while (openEdits-- > 0)
            sliderRow::valueBoxEditEnded();
    }

    WorkspaceModel& model() { return bench.model(); }
    QWidget& queueList() { return view.findChild<QueueView*>()->list(); }

    test::ShellTestBench bench;
    WorkspaceView view{bench.model(), bench.settings};
    brisane::Uuid frame;
    int openEdits = 0;
};

TEST_F(DetailEscapeTest, EscapeFromAQueueControlLeavesTheDetailToolUnlessTheKeyIsSomeoneElses)
{
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    QLineEdit otherWindow;  // a field of another window, as the Settings window has
    otherWindow.show();

    struct Case {
        const char* label;
        Tool tool;
        Qt::KeyboardModifiers modifiers;
        std::function<QWidget&()> target;
        bool typingInAValueBox;
        std::optional<Tool> after;
    };
    const auto queue = [this]() -> QWidget& { return queueList(); };
    const Case cases[] = {
        {"Escape on the queue", Tool::detail, Qt::NoModifier, queue, false, std::nullopt},
        {"Shift does not matter", Tool::detail, Qt::ShiftModifier, queue, false, std::nullopt},
        {"Control held", Tool::detail, Qt::ControlModifier, queue, false, Tool::detail},
        {"Alt held", Tool::detail, Qt::AltModifier, queue, false, Tool::detail},
        {"a value box is being typed into", Tool::detail, Qt::NoModifier, queue, true, Tool::detail},
        {"another tool", Tool::crop, Qt::NoModifier, queue, false, Tool::crop},
        {"another window", Tool::detail, Qt::NoModifier, [&]() -> QWidget& { return otherWindow; }, false,
         Tool::detail},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        model().setActiveTool(test.tool);
        ASSERT_EQ(model().activeTool(), test.tool);
        if (test.typingInAValueBox) {
            sliderRow::valueBoxEditBegan();
            ++openEdits;
        }
        QWidget& target = test.target();
        target.setFocus();
        QTest::keyClick(&target, Qt::Key_Escape, test.modifiers);
        EXPECT_EQ(model().activeTool(), test.after);
        while (openEdits > 0) {
            sliderRow::valueBoxEditEnded();
            --openEdits;
        }
        model().setActiveTool(std::nullopt);
    }
}

}  // namespace
}  // namespace quessel
