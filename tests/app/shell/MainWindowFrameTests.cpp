// The main window's frame across launches: the default size at the first launch, the frame it
// had when the program quit at the next, and the default again when that frame is (all but)
// off every screen.
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QTest>

#include "ShellTestBench.h"
#include "app/shell/MainWindowFrame.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

// The first launch's size on screens of several sizes (available areas, panels taken off).
TEST(MainWindowFrame, TheDefaultSizeKeepsWithinASmallerScreensArea)
{
    const struct {
        const char* screen;
        QRect area;
        QSize size;
    } cases[] = {
        {"1920 x 1080 with a panel", QRect(0, 27, 1920, 1053), QSize(1480, 900)},
        {"1280 x 720 with a panel", QRect(0, 27, 1280, 693), QSize(1280, 693)},
        {"1366 x 768", QRect(0, 0, 1366, 768), QSize(1366, 768)},
        {"a second screen, right of the first", QRect(1920, 0, 1440, 2560), QSize(1440, 900)},
        {"no area known", QRect(), QSize(1480, 900)},
    };
    for (const auto& screen : cases)
        EXPECT_EQ(defaultMainWindowSizeWithin(screen.area), screen.size) << screen.screen;
}

TEST(MainWindowFrame, AFrameCountsAsOnAScreenWhenEnoughOfItShowsOnOne)
{
    const QList<QRect> screens{QRect(0, 0, 1920, 1170), QRect(1920, 0, 1280, 1024)};
    const struct {
        const char* name;
        QRect frame;
        bool onAScreen;
    } cases[] = {
        {"inside the first screen", QRect(100, 80, 1480, 900), true},
        {"across both screens", QRect(1200, 100, 1480, 900), true},
        {"on the second screen", QRect(2000, 50, 1000, 800), true},
        {"half off the first screen's left edge", QRect(-740, 100, 1480, 900), true},
        {"right of every screen", QRect(3300, 100, 1480, 900), false},
        {"below every screen", QRect(100, 1400, 1480, 900), false},
        {"only 20 pixels of it on the first screen", QRect(-1460, 100, 1480, 900), false},
        {"only its bottom 30 pixels under the top edge", QRect(100, -870, 1480, 900), false},
        {"a sliver at the corner where the screens meet", QRect(1880, 1130, 1480, 900), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frameIsOnAScreen(c.frame, screens), c.onAScreen) << c.name;
    EXPECT_FALSE(frameIsOnAScreen(QRect(100, 80, 1480, 900), {})) << "no screen at all";
}

// Two launches of the program over one preferences file.
class MainWindowFrameLaunches : public ::testing::Test {
protected:
    // The settings a launch reads; the one before it is gone, its preferences written.
    AppSettings& launch()
    {
        settings.reset();
        store.reset();
        store = std::make_unique<PreferencesStore>(folder / "Preferences.json");
        settings = std::make_unique<AppSettings>(*store, bench.bookmarks, bench.workspace.runtime);
        return *settings;
    }

    // The available area of the screen the tests run on.
    static QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    test::ShellTestBench bench;
    test::TemporaryDirectory folder;
    std::unique_ptr<PreferencesStore> store;
    std::unique_ptr<AppSettings> settings;
};

TEST_F(MainWindowFrameLaunches, TheFirstLaunchTakesTheDefaultSizeAndTheNextTheFrameItQuitWith)
{
    const QRect screen = screenArea();
    const QRect moved(screen.x() + 40, screen.y() + 30, 700, 500);
    QPoint framePlace;  // where the window manager's frame around the moved window starts
    {
        AppSettings& first = launch();
        EXPECT_EQ(first.mainWindowFrame(), std::nullopt);
        QMainWindow window;
        placeMainWindow(window, first);
        EXPECT_EQ(window.size(), defaultMainWindowSizeWithin(screen));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.setGeometry(moved);
        ASSERT_EQ(window.geometry(), moved);
        framePlace = window.pos();
        rememberMainWindowFrame(window, first);
    }
    AppSettings& next = launch();
    EXPECT_EQ(next.mainWindowFrame(), (WindowFrame{framePlace.x(), framePlace.y(), moved.width(), moved.height()}));
    QMainWindow window;
    placeMainWindow(window, next);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.geometry(), moved);
    EXPECT_EQ(window.pos(), framePlace);
}

TEST_F(MainWindowFrameLaunches, AFrameOffEveryScreenGivesTheDefaultSize)
{
    const QRect screen = screenArea();
    launch().setMainWindowFrame({screen.right() + 200, screen.y(), 700, 500});
    AppSettings& next = launch();
    ASSERT_TRUE(next.mainWindowFrame());
    EXPECT_EQ(restoredMainWindowFrame(next, {screen}), std::nullopt);
    QMainWindow window;
    placeMainWindow(window, next);
    EXPECT_EQ(window.size(), defaultMainWindowSizeWithin(screen));
}

TEST_F(MainWindowFrameLaunches, AMaximisedWindowLeavesItsNormalFrame)
{
    const QRect screen = screenArea();
    const QRect normal(screen.x() + 20, screen.y() + 20, 640, 480);
    AppSettings& first = launch();
    QMainWindow window;
    window.setGeometry(normal);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint framePlace = window.pos();
    window.showMaximized();
    ASSERT_TRUE(window.isMaximized());
    rememberMainWindowFrame(window, first);
    EXPECT_EQ(first.mainWindowFrame(), (WindowFrame{framePlace.x(), framePlace.y(), normal.width(), normal.height()}));
}

}  // namespace
}  // namespace quessel
