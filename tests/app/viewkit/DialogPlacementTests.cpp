// Where a dialog goes on its screen (placeDialog): inside the available area, its lists giving
// way first when it is too tall for it, then its content scrolling (a scroll bar taking its room
// across it), a resizable one made no taller (and, resizable sideways, no wider) than the area,
// and one still too large keeping its top and left edges on the area's.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "app/viewkit/DialogPlacement.h"

namespace quessel {

// Each row of the two tables pairs a dialog's present extent and an available area with the
// placement that placeDialog must return, and the whole placement is compared: frame, list
// shortfall and content shortfall. The small builders fill in a DialogExtent for one kind of
// dialog each, leaving out the abilities it lacks. A shortfall is height or width that a list or
// the content currently goes without, so the dialog's full size is its frame plus its shortfalls.
// This printer makes a failed row readable, and it stands outside the unnamed namespace so that
// GoogleTest finds it beside the type it prints.
void PrintTo(const DialogPlacement& placement, std::ostream* out)
{
    const QRect& f = placement.frame;
    *out << "frame (" << f.x() << ", " << f.y() << ", " << f.width() << " x " << f.height() << "), list shortfall "
         << placement.listShortfall << ", content shortfall " << placement.contentShortfall.width() << " x "
         << placement.contentShortfall.height();
}

namespace {

struct PlacementCase {
    std::string name;
    DialogExtent dialog;
    // In the screen's own coordinates, so it need not start at (0, 0): a top panel or a second
    // screen shifts it.
    QRect area;
    DialogPlacement expected;
};

// `shortfall` is what the list is short of now and `most` the largest it may become. Without a
// minimum height the sheet counts as not resizable, so only its list can make it shorter.
DialogExtent sheet(QRect frame, int shortfall = 0, int most = 0)
{
    return {frame, shortfall, most, std::nullopt, {}, std::nullopt};
}

// A minimum height but no minimum width: the height may shrink to fit the area, while a frame that
// is too wide keeps its width.
DialogExtent resizable(QRect frame, int minimumHeight)
{
    return {frame, 0, 0, minimumHeight, {}, std::nullopt};
}

// A window that can be resized both ways, no smaller than `minimum`.
DialogExtent resizableBothWays(QRect frame, QSize minimum)
{
    return {frame, 0, 0, minimum.height(), {}, minimum.width()};
}

// Added to the frame's width by a bar beside the content and to its height by a bar below it.
constexpr int barRoom = 12;

// A sheet whose content above its buttons scrolls where it must, its scroll bars 12 wide.
DialogExtent scrolling(QRect frame, int listShortfall, int mostListShortfall, QSize contentShortfall,
                       QSize mostContentShortfall)
{
    // A frame passed in with a content shortfall in height already includes the room of its bar,
    // which is why such rows give 840 + barRoom as the width.
    return {frame, listShortfall, mostListShortfall, std::nullopt,
            {contentShortfall, mostContentShortfall, barRoom}, std::nullopt};
}

TEST(DialogPlacement, KeepsTheDialogInsideTheAvailableArea)
{
    const QRect screen(0, 0, 1920, 1080);
    const QRect tall(0, 0, 1920, 1200);
    // The sheet of 1105 at y 156 would end at 1261; on 1200 it moves up to 1200 - 1105 = 95. On
    // 1080 moving is not enough, so the list gives 1105 - 1080 = 25. At 1500 the list gives its
    // full 280, and the remaining 1220 still overhangs at the bottom. A frame of 1035 whose list
    // is short of 70 really needs 1105, so it grows to 1080 and keeps a shortfall of 25.
    const PlacementCase cases[] = {
        {"inside already: unchanged", sheet({540, 200, 840, 600}, 0, 280), screen, {{540, 200, 840, 600}, 0, {0, 0}}},
        {"the export sheet of 1105 at y 156 on 1200 moves up", sheet({540, 156, 840, 1105}, 0, 280), tall,
         {{540, 95, 840, 1105}, 0, {0, 0}}},
        {"1105 on 1080: the list gives 25, the sheet takes the whole height", sheet({540, 156, 840, 1105}, 0, 280),
         screen, {{540, 0, 840, 1080}, 25, {0, 0}}},
        {"the list gives no more than it can; the top stays on the screen", sheet({540, 156, 840, 1500}, 0, 280),
         screen, {{540, 0, 840, 1220}, 280, {0, 0}}},
        {"a list short of its rows gets them back once there is room", sheet({540, 0, 840, 900}, 70, 280), screen,
         {{540, 0, 840, 970}, 0, {0, 0}}},
        {"a list short of its rows keeps what the screen still needs", sheet({540, 0, 840, 1035}, 70, 280), screen,
         {{540, 0, 840, 1080}, 25, {0, 0}}},
        {"a resizable dialog is made no taller than the area", resizable({100, 300, 600, 1400}, 400), screen,
         {{100, 0, 600, 1080}, 0, {0, 0}}},
        {"nor shorter than its minimum", resizable({100, 300, 600, 1400}, 1200), screen, {{100, 0, 600, 1200}, 0, {0, 0}}},
        {"a dialog resizable only up and down keeps its width", resizable({-50, 100, 2000, 500}, 400), screen,
         {{0, 100, 2000, 500}, 0, {0, 0}}},
        {"one resizable both ways is made no wider than the area either",
         resizableBothWays({300, 40, 1900, 1000}, {800, 600}), QRect(0, 0, 1280, 720),
         {{0, 0, 1280, 720}, 0, {0, 0}}},
        {"nor narrower than its minimum", resizableBothWays({300, 40, 1900, 1000}, {1400, 600}),
         QRect(0, 0, 1280, 720), {{0, 0, 1400, 720}, 0, {0, 0}}},
        {"one that fits is neither moved nor resized", resizableBothWays({100, 50, 700, 600}, {480, 360}),
         QRect(0, 0, 1280, 720), {{100, 50, 700, 600}, 0, {0, 0}}},
        {"never made larger to reach its minimum", resizableBothWays({100, 50, 300, 200}, {480, 360}),
         QRect(0, 0, 1280, 720), {{100, 50, 300, 200}, 0, {0, 0}}},
        {"wider than the area: its left edge on the area's", sheet({-50, 100, 2000, 500}), screen,
         {{0, 100, 2000, 500}, 0, {0, 0}}},
        {"past the right edge moves left", sheet({1500, 100, 840, 500}), screen, {{1080, 100, 840, 500}, 0, {0, 0}}},
        {"above a top panel moves down", sheet({540, 10, 840, 500}), QRect(0, 32, 1920, 1048),
         {{540, 32, 840, 500}, 0, {0, 0}}},
        {"on a second screen stays on it", sheet({2500, 900, 840, 600}), QRect(1920, 0, 1920, 1080),
         {{2500, 480, 840, 600}, 0, {0, 0}}},
    };
    for (const PlacementCase& c : cases)
        EXPECT_EQ(placeDialog(c.dialog, c.area), c.expected) << c.name;
}

TEST(DialogPlacement, ScrollsTheContentOnceTheListsHaveGivenAllTheyCan)
{
    // The sheet of 1105 is 385 too tall here, more than the 280 its list can give, so the content
    // has to scroll.
    const QRect smallScreen(0, 0, 1280, 720);
    const QSize content(760, 900);  // what the content can give at most
    // Of those 385 the content gives 385 - 280 = 105. On 1080 the same fitted sheet needs 720 +
    // 280 + 105 = 1105 again; the missing 25 fall to the list alone, so the bar and its 12 go. In
    // the 795 wide row the bar makes 807 on 800, hence 7 sideways, and the bar below adds its 12
    // to the 100 already missing in height. In the last row 720 + 300 = 1020 is 300 too tall: the
    // list takes 280 and the content keeps 20.
    const PlacementCase cases[] = {
        {"the export sheet at extra large on 1280 x 720: the list gives its 280, the content 105 more",
         scrolling({220, 20, 840, 1105}, 0, 280, {0, 0}, content), smallScreen,
         {{220, 0, 840 + barRoom, 720}, 280, {0, 105}}},
        {"fitted so already: it stays as it is", scrolling({220, 0, 840 + barRoom, 720}, 280, 280, {0, 105}, content),
         smallScreen, {{220, 0, 840 + barRoom, 720}, 280, {0, 105}}},
        {"on a taller screen the content shows whole before the list gets its rows back",
         scrolling({220, 0, 840 + barRoom, 720}, 280, 280, {0, 105}, content), QRect(0, 0, 1920, 1080),
         {{220, 0, 840, 1080}, 25, {0, 0}}},
        {"a sheet that fits shows its content whole", scrolling({220, 60, 840, 600}, 0, 280, {0, 0}, content),
         smallScreen, {{220, 60, 840, 600}, 0, {0, 0}}},
        {"wider than the area: the content scrolls sideways, its bar below it",
         scrolling({0, 100, 840, 600}, 0, 0, {0, 0}, content), QRect(0, 0, 800, 800),
         {{0, 100, 800, 600 + barRoom}, 0, {40, 0}}},
        {"the room of the bar beside a content that scrolls makes it scroll sideways as well",
         scrolling({0, 0, 795, 900}, 0, 0, {0, 0}, content), QRect(0, 0, 800, 800),
         {{0, 0, 800, 800}, 0, {7, 100 + barRoom}}},
        {"the content gives no more than it can; the top stays on the area's",
         scrolling({100, 50, 600, 1000}, 0, 0, {0, 0}, {500, 100}), smallScreen,
         {{100, 0, 600 + barRoom, 900}, 0, {0, 100}}},
        {"what the lists give no longer counts against what the content can give",
         scrolling({220, 0, 840 + barRoom, 720}, 0, 280, {0, 300}, {760, 300}), smallScreen,
         {{220, 0, 840 + barRoom, 720}, 280, {0, 20}}},
    };
    for (const PlacementCase& c : cases)
        EXPECT_EQ(placeDialog(c.dialog, c.area), c.expected) << c.name;
}

}  // namespace
}  // namespace quessel
