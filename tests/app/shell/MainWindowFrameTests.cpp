// The main window's frame across launches: the default size at the first launch, the frame it
// had when the program quit at the next, and the default again when that frame is (all but)
// off every screen; either fitted, its frame counted, into the screen it opens on.
#include <memory>
#include <optional>

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QScreen>
#include <QTest>

#include "ShellTestBench.h"
#include "SmallScreen.h"
#include "app/shell/MainWindowFrame.h"
#include "app/viewkit/WindowFrameOnScreen.h"
#include "app/workspace/persistence/AppSettings.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "tests/support/TestPaths.h"

namespace quessel {
namespace {

// The least content size of a main window like the program's: its content at least 700 high
// under a menu bar.
constexpr QSize mainWindowMinimum(900, 725);
// A frame as a common window manager draws it: a 21-point title bar over 1-point borders.
constexpr QMargins thinFrame(1, 21, 1, 1);

// The first launch's size on screens of several sizes (available areas, panels taken off), its
// frame counted: the frame it will likely get before the window manager has framed it, or the
// one it has.
TEST(MainWindowFrame, TheDefaultSizeKeepsWithinASmallerScreensAreaWithItsFrame)
{
    const struct {
        const char* screen;
        QRect area;
        QMargins frame;
        QSize size;
    } cases[] = {
        {"1920 x 1080 with a panel", QRect(0, 27, 1920, 1053), frameAllowance, QSize(1480, 900)},
        {"1366 x 768, before any frame is known", QRect(0, 0, 1366, 768), frameAllowance, QSize(1358, 732)},
        {"1366 x 768 with a thin frame", QRect(0, 0, 1366, 768), thinFrame, QSize(1364, 746)},
        {"1280 x 720 with a panel: never below the minimum", QRect(0, 27, 1280, 693), frameAllowance,
         QSize(1272, 725)},
        {"a second screen, right of the first", QRect(1920, 0, 1440, 2560), frameAllowance, QSize(1432, 900)},
        {"no area known", QRect(), frameAllowance, QSize(1480, 900)},
    };
    for (const auto& screen : cases)
        EXPECT_EQ(defaultMainWindowSizeWithin(screen.area, screen.frame, mainWindowMinimum), screen.size)
            << screen.screen;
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
        EXPECT_EQ(window.size(),
                  defaultMainWindowSizeWithin(screen, likelyFrameMargins(window), leastContentSize(window)));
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
    EXPECT_EQ(window.size(), defaultMainWindowSizeWithin(screen, likelyFrameMargins(window), leastContentSize(window)));
}

// The saved frame is restored into the available area of the screen that shows the most of it.
TEST_F(MainWindowFrameLaunches, ASavedFrameIsRestoredIntoTheScreenShowingMostOfIt)
{
    const QRect wide(0, 0, 1920, 1080);
    const QRect small(1920, 0, 1280, 720);
    const struct {
        const char* name;
        WindowFrame saved;
        QList<QRect> areas;
        QRect area;
    } cases[] = {
        {"1900 x 1000 on a 1280 x 720 screen", {10, 20, 1900, 1000}, {QRect(0, 0, 1280, 720)}, QRect(0, 0, 1280, 720)},
        {"across two screens, most of it on the second", {1500, 100, 1900, 1000}, {wide, small}, small},
        {"across two screens, most of it on the first", {1000, 100, 1400, 900}, {wide, small}, wide},
    };
    for (const auto& c : cases) {
        launch().setMainWindowFrame(c.saved);
        const std::optional<RestoredMainWindowFrame> restored = restoredMainWindowFrame(launch(), c.areas);
        ASSERT_TRUE(restored) << c.name;
        const WindowOpening asSaved{QSize(c.saved.width, c.saved.height), QPoint(c.saved.x, c.saved.y)};
        EXPECT_EQ(*restored, (RestoredMainWindowFrame{asSaved, c.area})) << c.name;
    }
}

// Quit at 1900 × 1000 on a larger screen, started on a 1280 × 720 one: the window comes back
// inside the screen's available area, frame and all, no smaller than its minimum, and the frame
// saved at the next quit starts inside the screen too.
TEST_F(MainWindowFrameLaunches, AFrameFromALargerScreenComesBackInsideTheSmallScreen)
{
    QScreen* small = test::smallScreen();
    if (!small)
        GTEST_SKIP() << "the platform has no 1280 x 720 screen";
    const QRect area = small->availableGeometry();
    launch().setMainWindowFrame({area.x() + 10, area.y() + 20, 1900, 1000});
    AppSettings& next = launch();
    QMainWindow window;
    auto* content = new QWidget;
    // As tall as a 720-high screen leaves under a frame and a menu bar.
    content->setMinimumSize(800, 670);
    window.setCentralWidget(content);
    window.setScreen(small);
    placeMainWindow(window, next);
    // The menus come once the window is placed, as in the program: the menu bar, empty when the
    // window was placed, makes it taller as it shows.
    window.menuBar()->addMenu(QStringLiteral("File"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(window.frameGeometry()); }))
        << "the frame inside the available area";
    EXPECT_GE(window.width(), 800);
    EXPECT_GE(window.height(), 670);
    // Where the platform frames its windows, the frame it got counts: the window fills the area.
    if (!frameMarginsOf(window).isNull()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry() == area; }))
            << "frame (" << window.frameGeometry().x() << ", " << window.frameGeometry().y() << ", "
            << window.frameGeometry().width() << " x " << window.frameGeometry().height() << ")";
    }
    rememberMainWindowFrame(window, next);
    ASSERT_TRUE(next.mainWindowFrame());
    const WindowFrame saved = *next.mainWindowFrame();
    EXPECT_TRUE(area.contains(QRect(saved.x, saved.y, saved.width, saved.height)));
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
