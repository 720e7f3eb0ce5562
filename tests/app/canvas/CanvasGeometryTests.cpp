// The canvas's Qt-free geometry: the fitted rectangle, the 1:1 document, the analysis-area
// outline, the caption placement and the split divider's drag.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/canvas/CanvasGeometry.h"

namespace quessel {
namespace {

constexpr double geometryNaN = std::numeric_limits<double>::quiet_NaN();

// Compares with a tolerance because expected values such as 65 + 1/3 have no exact binary form.
void expectCanvasRect(const brisane::Rect& actual, const brisane::Rect& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-9);
    EXPECT_NEAR(actual.y, expected.y, 1e-9);
    EXPECT_NEAR(actual.width, expected.width, 1e-9);
    EXPECT_NEAR(actual.height, expected.height, 1e-9);
}

struct FittedCase {
    std::string name;
    brisane::Size canvas;
    brisane::Size image;
    brisane::Rect expected;
};

// The margin is 24 on each side, which leaves 952 × 652 of a 1000 × 700 canvas, and the smaller of
// the two axis scales wins. For 4000 × 3000 that is 652 / 3000: the width becomes 869.33 and x =
// (1000 − 869.33) / 2 = 65.33.
TEST(CanvasGeometry, FittedRectangleKeepsTheAspectInsideTheMarginsAndCentres)
{
    // Space that the margins use up counts as 1, so an empty canvas with a 200 × 100 image gets
    // the scale 1 / 200 and a 1 × 0.5 rectangle centred on the origin. An image without a usable
    // size gives an empty rectangle at the canvas's centre.
    const FittedCase cases[] = {
        // Height-bound: s = 652 / 3000.
        {"landscape in a wide canvas", {1000, 700}, {4000, 3000}, {65.0 + 1.0 / 3, 24, 869.0 + 1.0 / 3, 652}},
        {"portrait", {1000, 700}, {2000, 4000}, {337, 24, 326, 652}},
        // Width-bound: s = 952 / 6000.
        {"panorama", {1000, 700}, {6000, 1000}, {24, 270.0 + 2.0 / 3, 952, 158.0 + 2.0 / 3}},
        // A canvas no higher than its margins still gives a positive scale: 1 / 100.
        {"canvas 40 points high", {1000, 40}, {100, 100}, {499.5, 19.5, 1, 1}},
        {"empty canvas", {0, 0}, {200, 100}, {-0.5, -0.25, 1, 0.5}},
        {"empty image", {1000, 700}, {0, 3000}, {500, 350, 0, 0}},
        {"image size not a number", {1000, 700}, {geometryNaN, 3000}, {500, 350, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectCanvasRect(fittedImageRect(c.canvas, c.image), c.expected);
    }
}

// The document is the pixel size divided by the device pixel ratio: 6000 / 2 = 3000 points. A
// ratio that is not positive, or not a number, is replaced by 2 before the division.
TEST(CanvasGeometry, ActualSizeDocumentMapsOneImagePixelToOneDevicePixel)
{
    struct Case {
        std::string name;
        double ratio;
        brisane::Size expected;
    } const cases[] = {
        {"ratio 2", 2, {3000, 2000}},
        {"ratio 1", 1, {6000, 4000}},
        {"fractional ratio", 1.5, {4000, 4000 / 1.5}},
        {"no screen (0) counts as 2", 0, {3000, 2000}},
        {"negative counts as 2", -1, {3000, 2000}},
        {"not a number counts as 2", geometryNaN, {3000, 2000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const brisane::Size document = actualSizeDocument({6000, 4000}, c.ratio);
        EXPECT_DOUBLE_EQ(document.width, c.expected.width);
        EXPECT_DOUBLE_EQ(document.height, c.expected.height);
    }
}

TEST(CanvasGeometry, AnalysisOutlineIsTheInsetFrameInEveryOrientation)
{
    // A non-square image rectangle, so that a mix-up of width and height shows.
    const brisane::Rect image{100, 50, 800, 400};
    // The inset is a fraction of each side, held between 0 and 0.25. For 0.1 the left edge moves
    // by 80 and the top by 40, leaving 640 × 320.
    struct Case {
        std::string name;
        double inset;
        brisane::Rect expected;
    } const insets[] = {
        {"inset 0.1", 0.1, {180, 90, 640, 320}},
        {"inset 0.4 is drawn as 0.25", 0.4, {300, 150, 400, 200}},
        {"negative inset is the image edge", -0.2, image},
        {"inset 0 is the whole frame", 0, image},
        {"inset not a number is the whole frame", geometryNaN, image},
    };
    // The inset is the same on every edge, so every turn and mirror shows the same rectangle.
    for (const std::int64_t degrees : {0, 90, 180, 270, -90, 450, 45}) {
        // The turns include −90, 450 and 45, so angles outside 0 to 270 and angles that are no
        // quarter turn must leave the outline alone too.
        for (const bool mirrored : {false, true}) {
            for (const auto& c : insets) {
                SCOPED_TRACE(c.name + ", " + std::to_string(degrees) + (mirrored ? " mirrored" : ""));
                expectCanvasRect(analysisOutlineRect(image, c.inset, degrees, mirrored), c.expected);
            }
        }
    }
}

// The caption is trailing only when the box's left edge lies beyond the middle, passed as 400. It
// goes above when at least 20 are free over the box, counted from the visible top: a box at 40
// with the top at 30 has 10, so the caption goes inside.
TEST(CanvasGeometry, CaptionPlacementFollowsTheBoxEdges)
{
    struct Case {
        std::string name;
        brisane::Rect box;
        double visibleTop;
        CaptionPlacement expected;
    } const cases[] = {
        {"left half, 24 below the top: leading, above", {30, 24, 100, 100}, 0, {false, -20}},
        {"left edge right of the middle: trailing", {401, 24, 100, 100}, 0, {true, -20}},
        {"left edge on the middle: leading", {400, 24, 100, 100}, 0, {false, -20}},
        {"top 19 below the top: inside", {30, 19, 100, 100}, 0, {false, 3}},
        {"top exactly 20 below: above", {30, 20, 100, 100}, 0, {false, -20}},
        {"measured from the visible top", {30, 40, 100, 100}, 30, {false, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(captionPlacement(c.box, 400, c.visibleTop), c.expected);
    }
}

// The position is x / width held between 0.05 and 0.95: −30 / 400 gives 0.05 and 1000 / 400 gives
// 0.95. Zero width or an x that is not a number gives 0.5.
TEST(CanvasGeometry, SplitDividerFollowsThePointerWithinItsBounds)
{
    struct Case {
        std::string name;
        double x;
        double width;
        double expected;
    } const cases[] = {
        {"middle", 200, 400, 0.5}, {"a quarter", 100, 400, 0.25},  {"far left stops at 5 %", -30, 400, 0.05},
        {"far right stops at 95 %", 1000, 400, 0.95}, {"no width keeps the middle", 10, 0, 0.5},
        {"pointer not a number keeps the middle", geometryNaN, 400, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(splitPositionForPointer(c.x, c.width), c.expected);
    }
}

TEST(CanvasGeometry, SplitDragBeginsAfterTwoPoints)
{
    EXPECT_FALSE(splitDragHasBegun({10, 10}, {10, 10}));
    EXPECT_FALSE(splitDragHasBegun({10, 10}, {11, 11}));
    EXPECT_TRUE(splitDragHasBegun({10, 10}, {12, 10}));
    // The straight-line distance counts: 1.5 on both axes is about 2.12 and begins the drag, while
    // 1 on both is about 1.41 and does not. Exactly 2 is enough.
    EXPECT_TRUE(splitDragHasBegun({10, 10}, {8.5, 8.5}));
}

}  // namespace
}  // namespace quessel
