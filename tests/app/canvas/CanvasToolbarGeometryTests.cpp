// Where the canvas toolbar's controls and its render meter sit along a row of any width.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/canvas/CanvasToolbarGeometry.h"

namespace quessel {
namespace {

std::string spanText(const std::optional<ToolbarSpan>& span)
{
    return span ? std::to_string(span->x) + "+" + std::to_string(span->width) : "none";
}

TEST(CanvasToolbarGeometry, TheControlsKeepTheirWidthsWhileThereIsRoomThenGiveWayInProportion)
{
    struct Row {
        std::string name;
        double scale;
        int width;
        bool zoom;
        double modeLeast, zoomLeast;
        ToolbarSpan mode;
        std::optional<ToolbarSpan> zoomSpan, meter;
    };
    // At extra large: pads 21, the zoom's pad 18 (17.5), the controls 490 and 193 (192.5).
    const Row rows[] = {
        {"room for all, meter at the right end", 1.75, 841, true, 183, 112, {21, 490}, ToolbarSpan{529, 193},
         ToolbarSpan{740, 80}},
        {"a pixel less: the meter narrows, the controls stay", 1.75, 840, true, 183, 112, {21, 490},
         ToolbarSpan{529, 193}, ToolbarSpan{740, 79}},
        {"the meter at half its width", 1.75, 801, true, 183, 112, {21, 490}, ToolbarSpan{529, 193},
         ToolbarSpan{740, 40}},
        {"less room than half the meter: no meter, the controls stay", 1.75, 800, true, 183, 112, {21, 490},
         ToolbarSpan{529, 193}, std::nullopt},
        {"just room for the controls", 1.75, 743, true, 183, 112, {21, 490}, ToolbarSpan{529, 193}, std::nullopt},
        {"a 1,280 screen's narrowest preview: both narrower, in proportion", 1.75, 617, true, 183, 112, {21, 400},
         ToolbarSpan{439, 157}, std::nullopt},
        {"the zoom control stops at its least width", 1.75, 460, true, 100, 130, {21, 270}, ToolbarSpan{309, 130},
         std::nullopt},
        {"the mode control stops at its least width", 1.75, 460, true, 300, 60, {21, 300}, ToolbarSpan{339, 100},
         std::nullopt},
        {"a 1,024 screen's narrowest preview: the pads give way for the least widths", 1.75, 361, true, 186, 118,
         {20, 186}, ToolbarSpan{223, 118}, std::nullopt},
        {"too narrow for both least widths: the pads at half, the rest shared in proportion to them", 1.75, 260,
         true, 180, 120, {10, 139}, ToolbarSpan{158, 92}, std::nullopt},
        {"no width at all", 1.75, 0, true, 180, 120, {10, 0}, ToolbarSpan{19, 0}, std::nullopt},
        // At small: pads 14 (13.8), the zoom's pad 12 (11.5), the controls 322 and 126 (just under 126.5).
        {"small text, room for all", 1.15, 1000, true, 150, 90, {14, 322}, ToolbarSpan{348, 126}, ToolbarSpan{906, 80}},
        {"heal tool: no zoom control, the meter after the mode control", 1.15, 442, false, 150, 90, {14, 322},
         std::nullopt, ToolbarSpan{348, 80}},
        {"heal tool in a narrow row", 1.15, 200, false, 150, 90, {14, 172}, std::nullopt, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CanvasToolbarPlaces places =
            canvasToolbarPlaces({row.width, row.scale, row.zoom, row.modeLeast, row.zoomLeast});
        EXPECT_EQ(places.mode, row.mode) << spanText(places.mode);
        EXPECT_EQ(places.zoom, row.zoomSpan) << spanText(places.zoom);
        EXPECT_EQ(places.meter, row.meter) << spanText(places.meter);
    }
    EXPECT_EQ(canvasToolbarRoomyWidth(1.75, true), 841);
    EXPECT_EQ(canvasToolbarRoomyWidth(1.15, false), 442);
}

// Whatever the width: the zoom control starts after the mode control ends, both end inside the
// row's padding (in a row wider than its pads), the pads are never below half of theirs, neither control is narrower than its
// least width while the row has room for both beside the half pads, and the meter, where it
// shows, clears them by 10·s, ends at the full pad and is between half and all of its width.
TEST(CanvasToolbarGeometry, AtEveryWidthTheControlsNeverOverlapAndStayInsideTheRow)
{
    struct Size {
        double scale;
        int pad, gap;
        int modeLeast, zoomLeast;
    } const sizes[] = {{1.15, 14, 12, 132, 80}, {1.3, 16, 13, 150, 90}, {1.5, 18, 15, 170, 100}, {1.75, 21, 18, 186, 118}};
    for (const Size& size : sizes) {
        for (int width = 0; width <= 1400; ++width) {
            SCOPED_TRACE(std::to_string(size.scale) + " at " + std::to_string(width));
            const CanvasToolbarPlaces places = canvasToolbarPlaces({width, size.scale, true, double(size.modeLeast),
                                                                    double(size.zoomLeast)});
            ASSERT_TRUE(places.zoom);
            const int end = places.mode.x;
            const int between = places.zoom->x - places.mode.right();
            EXPECT_GE(end, size.pad / 2);
            EXPECT_LE(end, size.pad);
            EXPECT_GE(between, size.gap / 2);
            EXPECT_GE(places.mode.width, 0);
            EXPECT_GE(places.zoom->width, 0);
            if (width >= 2 * end + between) {
                EXPECT_LE(places.zoom->right(), width - end);
            }
            if (width - (2 * size.pad + size.gap + 1) / 2 >= size.modeLeast + size.zoomLeast) {
                EXPECT_GE(places.mode.width, size.modeLeast);
                EXPECT_GE(places.zoom->width, size.zoomLeast);
            }
            if (places.meter) {
                EXPECT_GE(places.meter->x, places.zoom->right() + size.gap);
                EXPECT_EQ(places.meter->right(), width - size.pad);
                EXPECT_GE(places.meter->width, 40);
                EXPECT_LE(places.meter->width, 80);
            }
            if (::testing::Test::HasFailure())
                return;
        }
    }
}

}  // namespace
}  // namespace quessel
