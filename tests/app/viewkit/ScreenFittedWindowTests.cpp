// Where a resizable window opens (ScreenFittedWindow.h): inside the available area of its screen
// with the window manager's frame counted, moved in first, then made smaller, never below its
// minimum; a window still larger than the area keeps its title bar on the area's top edge.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "app/viewkit/ScreenFittedWindow.h"
#include "app/viewkit/WindowFrameOnScreen.h"
#include "shell/SmallScreen.h"

namespace quessel {
namespace {

// A frame as a common window manager draws it: a 21-point title bar over 1-point borders.
constexpr QMargins thinFrame(1, 21, 1, 1);
const QRect smallArea(0, 0, 1280, 720);

TEST(ScreenFittedWindow, TheFrameIsMovedInThenMadeSmallerButNeverBelowTheMinimum)
{
    const struct {
        std::string name;
        WindowOpening opening;
        QSize minimum;
        QRect area;
        QRect frame;
    } cases[] = {
        {"inside already: as asked", {{700, 500}, QPoint(100, 80)}, {480, 360}, smallArea, {100, 80, 702, 522}},
        {"past the right edge: moved in, its size kept", {{800, 500}, QPoint(900, 100)}, {480, 360}, smallArea,
         {478, 100, 802, 522}},
        {"above the area: moved down to its top", {{800, 500}, QPoint(100, -40)}, {480, 360}, smallArea,
         {100, 0, 802, 522}},
        {"1900 x 1000 from a larger screen: moved in, then the area's size",
         {{1900, 1000}, QPoint(10, 20)}, {900, 600}, smallArea, {0, 0, 1280, 720}},
        {"the frame just too tall with its title bar: shorter by it", {{700, 720}, QPoint(200, 0)}, {480, 360},
         smallArea, {200, 0, 702, 720}},
        {"below a top panel: its title bar under the panel", {{1900, 1000}, QPoint(10, 20)}, {900, 600},
         QRect(0, 27, 1280, 693), {0, 27, 1280, 693}},
        {"a minimum taller than the area: kept, its top on the area's", {{1366, 768}, QPoint(0, 30)}, {900, 725},
         smallArea, {0, 0, 1280, 747}},
        {"a minimum wider than the area: kept, its left edge on the area's", {{1500, 600}, QPoint(50, 30)},
         {1400, 400}, smallArea, {0, 30, 1402, 622}},
        {"on a second screen: inside that one", {{1900, 1000}, QPoint(1930, 50)}, {900, 600},
         QRect(1920, 0, 1280, 720), {1920, 0, 1280, 720}},
        {"no place asked: sized from the area's corner", {{1480, 900}, std::nullopt}, {900, 600},
         QRect(0, 0, 1366, 768), {0, 0, 1366, 768}},
        {"no area known: as asked", {{1900, 1000}, QPoint(10, 20)}, {900, 600}, QRect(), {10, 20, 1902, 1022}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(openingFrameWithin(c.opening, c.minimum, thinFrame, c.area), c.frame) << c.name;
}

TEST(ScreenFittedWindow, ACentredOpeningCentresTheFrame)
{
    const struct {
        std::string name;
        QSize size;
        QRect area;
        QPoint framePlace;
    } cases[] = {
        {"on 1920 x 1080", {700, 720}, QRect(0, 0, 1920, 1080), {609, 169}},
        {"below a panel", {700, 600}, QRect(0, 27, 1280, 693), {289, 62}},
        {"on a second screen", {700, 600}, QRect(1920, 0, 1280, 720), {2209, 49}},
        {"taller than the area: above it, to be moved in", {700, 720}, smallArea, {289, -11}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(centredOpening(c.size, thinFrame, c.area), (WindowOpening{c.size, c.framePlace})) << c.name;
}

// Placed before it is framed, a window counts a frame all the same: that of a framed window of
// the application, else the allowance.
TEST(ScreenFittedWindow, AWindowNotFramedYetCountsALikelyFrame)
{
    QWidget window;
    ASSERT_TRUE(frameMarginsOf(window).isNull()) << "not framed yet";
    EXPECT_FALSE(likelyFrameMargins(window).isNull());
    const bool anotherFramed = [] {
        for (const QWidget* other : QApplication::topLevelWidgets()) {
            if (other->isVisible() && !frameMarginsOf(*other).isNull())
                return true;
        }
        return false;
    }();
    if (!anotherFramed) {
        EXPECT_EQ(likelyFrameMargins(window), frameAllowance);
    }
}

// A window opened where a larger screen had it, on the 1280 × 720 screen.
TEST(ScreenFittedWindow, AWindowFromALargerScreenOpensInsideTheSmallOne)
{
    QScreen* screen = test::smallScreen();
    if (!screen)
        GTEST_SKIP() << "the platform has no 1280 x 720 screen";
    const QRect area = screen->availableGeometry();
    QWidget window;
    window.setMinimumSize(640, 480);
    window.setScreen(screen);
    openWithin(window, {{1900, 1000}, area.topLeft() + QPoint(10, 20)}, area);
    EXPECT_LE(window.width(), area.width());
    EXPECT_LE(window.height(), area.height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([&] { return area.contains(window.frameGeometry()); }))
        << "its frame inside the available area";
    EXPECT_GE(window.width(), 640);
    EXPECT_GE(window.height(), 480);
    // Once framed, the frame it has counts, not the one it was likely to get: it fills the area.
    if (!frameMarginsOf(window).isNull()) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry() == area; }))
            << "frame (" << window.frameGeometry().x() << ", " << window.frameGeometry().y() << ", "
            << window.frameGeometry().width() << " x " << window.frameGeometry().height() << ")";
    }
}

// A window that fits where it is asked to open is neither moved nor resized, then or once framed.
TEST(ScreenFittedWindow, AWindowThatFitsOpensAsAsked)
{
    QScreen* screen = test::smallScreen();
    if (!screen)
        GTEST_SKIP() << "the platform has no 1280 x 720 screen";
    const QRect area = screen->availableGeometry();
    const QPoint place = area.topLeft() + QPoint(60, 50);
    QWidget window;
    window.setMinimumSize(320, 240);
    window.setScreen(screen);
    openWithin(window, {{700, 500}, place}, area);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(window.size(), QSize(700, 500));
    EXPECT_EQ(window.pos(), place);
}

}  // namespace
}  // namespace quessel
