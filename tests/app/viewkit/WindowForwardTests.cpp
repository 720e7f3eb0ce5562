// Bringing a window of its own forward: back from minimised as it was before, shown when hidden.
#include <gtest/gtest.h>

#include <string>

#include <QTest>
#include <QWidget>

#include "app/viewkit/WindowForward.h"

namespace quessel {
namespace {

// Brings windows forward from several starting states and compares the state they end in. Only the
// minimised flag may go: a window both maximised and minimised comes back maximised, and one
// already shown keeps its state.
TEST(WindowForward, AWindowComesBackAsItWasBeforeItWasMinimised)
{
    struct Case {
        std::string name;
        Qt::WindowStates before;
        Qt::WindowStates after;
    } const cases[] = {
        {"normal, minimised", Qt::WindowMinimized, Qt::WindowNoState},
        {"maximised, minimised", Qt::WindowMaximized | Qt::WindowMinimized, Qt::WindowMaximized},
        {"shown", Qt::WindowNoState, Qt::WindowNoState},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        QWidget window;
        window.resize(200, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Set once the window is exposed, so the state applies to a window already on the screen.
        window.setWindowState(each.before);

        bringWindowForward(window);

        EXPECT_EQ(window.windowState(), each.after);
        EXPECT_TRUE(window.isVisible());
    }
}

TEST(WindowForward, AHiddenWindowIsShown)
{
    QWidget window;
    window.resize(200, 100);
    // The window was never shown, so this call alone has to make it visible.
    bringWindowForward(window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

}  // namespace
}  // namespace quessel
