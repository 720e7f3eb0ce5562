/*
 * Checks the geometry that carries a crop from its stored source rectangle to whole pixels of the
 * displayed picture, and the JSON form of that stored rectangle. Coordinates are mostly fractions
 * of a frame with y pointing down: a point is mirrored in source orientation, turned by quarter
 * turns, then tilted by a straighten angle inside a larger enclosing box. Expected values are
 * either worked out by hand or derived from other CropGeometry functions, for instance by a round
 * trip through the inverse mapping. Straightened crops also go through a shared helper that maps
 * their corners back into the display frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Brisane/model/CGRectCodable.h"
#include "Brisane/model/CropGeometry.h"
#include "Brisane/platform/Json.h"

using brisane::CGRectCodable;
using brisane::CropGeometry;
using brisane::Point;
using brisane::Rect;
using brisane::Size;

namespace {

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();
// The turns that actually move a point; other reduced angles act as 0 in the display mappings.
constexpr int quarterTurns[] = {0, 90, 180, 270};

// std::to_string prints six decimals, so two rectangles that differ by less than about a millionth
// can look the same in a failure message.
std::string show(const Rect& r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + ")";
}

// A tolerance of 0 demands equal coordinates, and a NaN coordinate fails whatever the tolerance,
// since no comparison with NaN holds.
void expectPointNear(Point got, Point expected, double tolerance, const std::string& name)
{
    EXPECT_NEAR(got.x, expected.x, tolerance) << name;
    EXPECT_NEAR(got.y, expected.y, tolerance) << name;
}

void expectRectNear(const Rect& got, const Rect& expected, double tolerance, const std::string& name)
{
    EXPECT_NEAR(got.x, expected.x, tolerance) << name << " gave " << show(got);
    EXPECT_NEAR(got.y, expected.y, tolerance) << name << " gave " << show(got);
    EXPECT_NEAR(got.width, expected.width, tolerance) << name << " gave " << show(got);
    EXPECT_NEAR(got.height, expected.height, tolerance) << name << " gave " << show(got);
}

// NaN is not whole, because it never equals its own floor; infinity would count as whole.
bool isWhole(double v)
{
    return std::floor(v) == v;
}

}  // namespace

// MARK: quarter turns and mirroring

TEST(CropGeometry, DisplayPointOfEveryTurnAndMirrorState)
{
    // The source point (0.2, 0.3), worked out by hand. 90 is a quarter turn counter-clockwise on
    // screen: the source's top-left corner goes to the bottom-left. Mirroring happens first, in
    // source orientation.
    struct Row {
        const char* name;
        int degrees;
        bool mirrored;
        Point expected;
    } rows[] = {
        {"0", 0, false, {0.2, 0.3}},
        {"90", 90, false, {0.3, 0.8}},
        {"180", 180, false, {0.8, 0.7}},
        {"270", 270, false, {0.7, 0.2}},
        {"0 mirrored", 0, true, {0.8, 0.3}},
        {"90 mirrored", 90, true, {0.3, 0.2}},
        {"180 mirrored", 180, true, {0.2, 0.7}},
        {"270 mirrored", 270, true, {0.7, 0.8}},
    };
    // With y pointing down, 90 takes (x, y) to (y, 1 - x), so (0.2, 0.3) becomes (0.3, 0.8).
    // Mirrored, x is first replaced by 1 - x = 0.8, and the same turn gives (0.3, 0.2). The
    // tolerance leaves room only for the rounding of 1 - x.
    for (const Row& row : rows)
        expectPointNear(CropGeometry::displayPoint({0.2, 0.3}, row.degrees, row.mirrored), row.expected, 1e-15,
                        row.name);
    expectPointNear(CropGeometry::displayPoint({0, 0}, 90, false), {0, 1}, 0, "top-left corner at 90");
}

// Angles are first brought into 0 to 359, then compared with the quarter turns; nothing is rounded
// to the nearest one, so 89 and 271 leave the picture unturned. Each row must behave exactly like
// its `actsAs` angle, in both mirror states.
TEST(CropGeometry, DegreesAreReducedAndOnlyQuarterTurnsTurn)
{
    struct Row {
        const char* name;
        std::int64_t degrees;
        int actsAs;
    } rows[] = {
        {"-90", -90, 270},   {"630", 630, 270},  {"-450", -450, 270}, {"450", 450, 90},   {"-180", -180, 180},
        {"360", 360, 0},     {"-360", -360, 0},  {"45", 45, 0},       {"100", 100, 0},    {"-45", -45, 0},
        {"89", 89, 0},       {"271", 271, 0},
        {"int min (reduces to 232)", std::numeric_limits<int>::min(), 0},
        // A stored 64-bit value is reduced as it is, never narrowed to 32 bits first (which
        // would turn 2^32 + 90 into 90).
        {"2^32 + 90 (reduces to 346)", 4294967386LL, 0},
        {"2^32 + 194 (reduces to 90)", 4294967490LL, 90},
        {"int64 min (reduces to 352)", std::numeric_limits<std::int64_t>::min(), 0},
    };
    const Point p{0.2, 0.3};
    const Rect r{0.1, 0.2, 0.3, 0.4};
    for (const Row& row : rows)
        for (bool mirrored : {false, true}) {
            std::string name = std::string(row.name) + (mirrored ? " mirrored" : "");
            // Equality is exact because both sides should end in the same arithmetic once the
            // angle is reduced; a tolerance would only hide a different path.
            EXPECT_EQ(CropGeometry::displayPoint(p, row.degrees, mirrored),
                      CropGeometry::displayPoint(p, row.actsAs, mirrored))
                << name;
            EXPECT_EQ(CropGeometry::sourcePoint(p, row.degrees, mirrored),
                      CropGeometry::sourcePoint(p, row.actsAs, mirrored))
                << name;
            EXPECT_EQ(CropGeometry::displayRect(r, row.degrees, mirrored),
                      CropGeometry::displayRect(r, row.actsAs, mirrored))
                << name;
            EXPECT_EQ(CropGeometry::displayPixelRect(r, row.degrees, 40, 30, mirrored),
                      CropGeometry::displayPixelRect(r, row.actsAs, 40, 30, mirrored))
                << name;
        }
    EXPECT_EQ(CropGeometry::reducedDegrees(-90), 270);
    EXPECT_EQ(CropGeometry::reducedDegrees(630), 270);
    // The % operator of C++ keeps the sign of the dividend, so -1 % 360 is -1; the reduction has
    // to bring such remainders up by 360, here to 359.
    EXPECT_EQ(CropGeometry::reducedDegrees(-1), 359);
    EXPECT_EQ(CropGeometry::reducedDegrees(720), 0);
    EXPECT_EQ(CropGeometry::reducedDegrees(4294967490LL), 90);
}

TEST(CropGeometry, DisplayAndSourcePointsRoundTrip)
{
    // The last point lies outside the frame on purpose: the mappings must not clamp, or it could
    // not come back.
    const Point points[] = {{0, 0}, {1, 1}, {0.2, 0.3}, {0.75, 0.1}, {-0.5, 1.5}};
    // -90 and 630 both reduce to 270, and 45 acts as no turn; the inverse has to reduce its angle
    // in the same way for the pair to cancel.
    for (int degrees : {0, 90, 180, 270, -90, 630, 45})
        for (bool mirrored : {false, true})
            for (Point p : points) {
                std::string name = std::to_string(degrees) + (mirrored ? " mirrored" : "");
                expectPointNear(CropGeometry::sourcePoint(CropGeometry::displayPoint(p, degrees, mirrored), degrees,
                                                          mirrored),
                                p, 1e-15, name);
                expectPointNear(CropGeometry::displayPoint(CropGeometry::sourcePoint(p, degrees, mirrored), degrees,
                                                           mirrored),
                                p, 1e-15, name + " (inverse first)");
            }
}

TEST(CropGeometry, DisplayRectangles)
{
    // The rectangle spans 0.1 to 0.4 across and 0.2 to 0.6 down. At 90 its right edge becomes the
    // top, so y = 1 - 0.4 = 0.6 and x = 0.2, with width and height swapped. At 270 its bottom edge
    // becomes the left one, so x = 1 - 0.6 = 0.4 and y = 0.1.
    const Rect source{0.1, 0.2, 0.3, 0.4};
    struct Row {
        const char* name;
        int degrees;
        bool mirrored;
        Rect expected;
    } rows[] = {
        {"0", 0, false, {0.1, 0.2, 0.3, 0.4}},
        {"90 swaps width and height", 90, false, {0.2, 0.6, 0.4, 0.3}},
        {"180", 180, false, {0.6, 0.4, 0.3, 0.4}},
        {"270", 270, false, {0.4, 0.1, 0.4, 0.3}},
        {"0 mirrored", 0, true, {0.6, 0.2, 0.3, 0.4}},
        {"90 mirrored", 90, true, {0.2, 0.1, 0.4, 0.3}},
        {"180 mirrored", 180, true, {0.1, 0.4, 0.3, 0.4}},
        {"270 mirrored", 270, true, {0.4, 0.6, 0.4, 0.3}},
    };
    for (const Row& row : rows) {
        Rect display = CropGeometry::displayRect(source, row.degrees, row.mirrored);
        expectRectNear(display, row.expected, 1e-12, row.name);
        // Crops are stored in source coordinates: the display rectangle maps back.
        expectRectNear(CropGeometry::sourceRect(display, row.degrees, row.mirrored), source, 1e-12,
                       std::string(row.name) + " back");
    }
    // A rectangle with a negative size is read standardised.
    expectRectNear(CropGeometry::displayRect(Rect{0.4, 0.6, -0.3, -0.4}, 90, false), {0.2, 0.6, 0.4, 0.3}, 1e-12,
                   "negative size");
    // The null rectangle has to stay recognisable as null; run through the mapping like ordinary
    // numbers it could turn into a rectangle that looks real.
    EXPECT_TRUE(CropGeometry::displayRect(Rect::null(), 90, true).isNull());
}

TEST(CropGeometry, MirroringAppliesBeforeTheQuarterTurn)
{
    // Mirrored and turned: mirror x in source orientation, then turn.
    for (int degrees : quarterTurns) {
        Point p{0.2, 0.3};
        Point mirroredFirst = CropGeometry::displayPoint({1 - p.x, p.y}, degrees, false);
        EXPECT_EQ(CropGeometry::displayPoint(p, degrees, true), mirroredFirst) << degrees;
    }
    // At a quarter turn this differs from mirroring the turned picture.
    Point turnedThenMirrored = CropGeometry::displayPoint({0.2, 0.3}, 90, false);
    turnedThenMirrored.x = 1 - turnedThenMirrored.x;
    // At 90, mirroring first gives (0.3, 0.2), while mirroring the turned point (0.3, 0.8) gives
    // (0.7, 0.8). Swapping the two steps therefore shows another picture.
    EXPECT_NE(CropGeometry::displayPoint({0.2, 0.3}, 90, true), turnedThenMirrored);
}

// Toggling flips the picture as it is seen on screen, yet the mirror flag acts before the turn. To
// make up for that, 90 and 270 change places and the straighten angle changes sign. For example
// (0.2, 0.3) shows at (0.3, 0.8) under 90, and at (0.7, 0.8) under 270 mirrored, which is its
// left-right image.
TEST(CropGeometry, TogglingMirrorShowsTheMirrorImageAndUndoesItself)
{
    struct Row {
        const char* name;
        int degrees;
        bool mirrored;
        double straighten;
        CropGeometry::Orientation expected;
    } rows[] = {
        {"0", 0, false, 5, {0, true, -5}},
        {"90 becomes 270", 90, false, 0, {270, true, -0.0}},
        {"270 becomes 90", 270, true, -3, {90, false, 3}},
        {"180 stays", 180, true, 1.5, {180, false, -1.5}},
        {"-90 is reduced first", -90, false, 2, {90, true, -2}},
        {"630 is reduced first", 630, false, 0, {90, true, 0}},
        {"45 stays 45", 45, false, 0, {45, true, 0}},
    };
    for (const Row& row : rows) {
        CropGeometry::Orientation toggled = CropGeometry::togglingMirror(row.degrees, row.mirrored, row.straighten);
        EXPECT_EQ(toggled, row.expected) << row.name;
        CropGeometry::Orientation back =
            CropGeometry::togglingMirror(toggled.degrees, toggled.mirrored, toggled.straightenDegrees);
        // Two toggles restore the mirror flag and the straighten angle, but the degrees come back
        // reduced: -90 returns as 270.
        EXPECT_EQ(back, (CropGeometry::Orientation{CropGeometry::reducedDegrees(row.degrees), row.mirrored,
                                                   row.straighten}))
            << row.name << " twice";
    }
    // The picture under the toggled settings is the left-right mirror of the current one.
    for (int degrees : quarterTurns)
        for (bool mirrored : {false, true}) {
            CropGeometry::Orientation toggled = CropGeometry::togglingMirror(degrees, mirrored, 0);
            for (Point p : {Point{0.2, 0.3}, Point{0.9, 0.05}}) {
                Point now = CropGeometry::displayPoint(p, degrees, mirrored);
                Point after = CropGeometry::displayPoint(p, toggled.degrees, toggled.mirrored);
                expectPointNear(after, {1 - now.x, now.y}, 1e-15, std::to_string(degrees));
            }
        }
}

// Here the order is the reverse of displayPoint: the source is turned first and the result
// mirrored. The mirrored picture then needs the opposite turn, so 90 feeds as 270. As a check,
// (0.2, 0.3) turned by 270 is (0.7, 0.2), which mirrors to (0.3, 0.2), just what 90 mirrored
// shows.
TEST(CropGeometry, UprightFeedDegreesTurnsFirstAndMirrorsAfter)
{
    struct Row {
        int degrees;
        bool mirrored;
        int expected;
    } rows[] = {
        {0, false, 0},   {90, false, 90},   {180, false, 180}, {270, false, 270}, {0, true, 0},
        {90, true, 270}, {180, true, 180},  {270, true, 90},   {-90, true, 90},   {45, true, 45},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CropGeometry::uprightFeedDegrees(row.degrees, row.mirrored), row.expected)
            << row.degrees << (row.mirrored ? " mirrored" : "");
    // Same displayed picture: turn the unmirrored source by the feed degrees, then mirror.
    for (int degrees : quarterTurns) {
        int feed = CropGeometry::uprightFeedDegrees(degrees, true);
        for (Point p : {Point{0.2, 0.3}, Point{0.9, 0.05}}) {
            Point turned = CropGeometry::displayPoint(p, feed, false);
            expectPointNear(CropGeometry::displayPoint(p, degrees, true), {1 - turned.x, turned.y}, 1e-15,
                            std::to_string(degrees));
        }
    }
}

// MARK: validation

TEST(CropGeometry, ValidatedDropsWholeFramesSliversAndOutsideCrops)
{
    // An empty result means that there is no crop to apply. A crop counts as the whole frame only
    // if its origin and its size are both within the limits: moving x from 0.0005 to 0.0006 is
    // enough to keep it. What remains after clipping to the frame must measure at least 0.02 each
    // way, so 0.0199 is dropped and 0.02 kept.
    struct Row {
        const char* name;
        Rect crop;
        std::optional<Rect> expected;
    } rows[] = {
        {"whole frame", {0, 0, 1, 1}, std::nullopt},
        {"larger than the frame", {-0.2, -0.2, 1.5, 1.5}, std::nullopt},
        {"nearly whole at the limits", {0.0005, 0.0005, 0.999, 0.999}, std::nullopt},
        {"left edge moved right of the limit", {0.0006, 0.0005, 0.999, 0.999}, Rect{0.0006, 0.0005, 0.999, 0.999}},
        {"too narrow", {0.3, 0.3, 0.01, 0.5}, std::nullopt},
        {"too low", {0.3, 0.3, 0.5, 0.0199}, std::nullopt},
        {"exactly 0.02 wide", {0.3, 0.3, 0.02, 0.5}, Rect{0.3, 0.3, 0.02, 0.5}},
        {"clipped to the frame", {0.9, 0.9, 0.5, 0.5}, Rect{0.9, 0.9, 0.1, 0.1}},
        {"outside", {1.5, 0.2, 0.3, 0.3}, std::nullopt},
        {"touching the frame from outside", {1, 0.2, 0.3, 0.3}, std::nullopt},
        {"ordinary crop unchanged", {0.1, 0.7, 0.2, 0.1}, Rect{0.1, 0.7, 0.2, 0.1}},
        {"negative size standardised", {0.5, 0.6, -0.2, -0.3}, Rect{0.3, 0.3, 0.2, 0.3}},
        {"NaN", {notANumber, 0.1, 0.5, 0.5}, std::nullopt},
        {"null", Rect::null(), std::nullopt},
    };
    for (const Row& row : rows) {
        std::optional<Rect> got = CropGeometry::validated(row.crop);
        // This has to be fatal: if only one side held a value, the comparison below would read an
        // empty optional.
        ASSERT_EQ(got.has_value(), row.expected.has_value()) << row.name;
        if (got)
            expectRectNear(*got, *row.expected, 1e-12, row.name);
    }
    // A crop inside the frame comes back to the last bit.
    EXPECT_EQ(CropGeometry::validated(Rect{0.1, 0.7, 0.2, 0.1}), (Rect{0.1, 0.7, 0.2, 0.1}));
}

// MARK: pixel rectangles without straightening

TEST(CropGeometry, DisplayPixelRectanglesHaveWholePixelEdgesInsideTheFrame)
{
    // Edges are scaled to pixels and then pushed outward, the near ones down and the far ones up.
    // In the second row 0.13 × 80 = 10.4 starts at 10 and 0.505 × 80 = 40.4 ends at 41, a width of
    // 31. Parts beyond the frame are cut off: 8 to 13 on a 10 pixel frame leaves 8 to 10.
    struct Row {
        const char* name;
        Rect crop;
        int degrees;
        bool mirrored;
        // The size is taken after the turn, which is why an 80 × 40 source is passed as 40 × 80 in
        // the rows with a quarter turn.
        int width, height;  // of the display frame
        Rect expected;
    } rows[] = {
        // Binary fractions, so that the products are exact.
        {"plain", {0.125, 0.25, 0.375, 0.5}, 0, false, 80, 40, {10, 10, 30, 20}},
        {"fractions grow outward", {0.13, 0.25, 0.375, 0.5}, 0, false, 80, 40, {10, 10, 31, 20}},
        {"turned", {0.125, 0.25, 0.375, 0.5}, 90, false, 40, 80, {10, 40, 20, 30}},
        {"mirrored", {0.125, 0.25, 0.375, 0.5}, 0, true, 80, 40, {40, 10, 30, 20}},
        {"mirrored and turned", {0.125, 0.25, 0.375, 0.5}, 270, true, 40, 80, {10, 40, 20, 30}},
        {"clipped", {0.8, 0.8, 0.5, 0.5}, 0, false, 10, 10, {8, 8, 2, 2}},
        {"outside", {1.2, 0, 0.5, 0.5}, 0, false, 10, 10, Rect::null()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CropGeometry::displayPixelRect(row.crop, row.degrees, row.width, row.height, row.mirrored),
                  row.expected)
            << row.name << " gave "
            << show(CropGeometry::displayPixelRect(row.crop, row.degrees, row.width, row.height, row.mirrored));
}

// MARK: straightening

TEST(CropGeometry, StraightenAngleIsClampedAndNonFiniteMeansNone)
{
    // Finite angles stop at ±45, but infinity becomes 0 and not 45, so a broken value leaves the
    // picture straight instead of tilting it to the limit.
    struct Row {
        const char* name;
        double in;
        double expected;
    } rows[] = {
        {"inside", 10, 10},
        {"negative inside", -12.5, -12.5},
        {"lower limit", -45, -45},
        {"below", -90, -45},
        {"upper limit", 45, 45},
        {"just above", 45.0001, 45},
        {"far above", 400, 45},
        {"NaN", notANumber, 0},
        {"plus infinity", infinity, 0},
        {"minus infinity", -infinity, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CropGeometry::clampedStraightenDegrees(row.in), row.expected) << row.name;
    EXPECT_EQ(CropGeometry::straightenLimitDegrees, 45.0);
}

// The box is w·cos + h·sin wide and w·sin + h·cos high, taking the angle without its sign. For 4 ×
// 2 at 30° that is 3.464 + 1 = 4.464 by 2 + 1.732 = 3.732; at 45° both sides are 6·√0.5, about
// 4.243.
TEST(CropGeometry, StraightenedBoxEnclosesTheTurnedFrame)
{
    struct Row {
        const char* name;
        double angle;
        Size expected;
    } rows[] = {
        {"no angle", 0, {4, 2}},
        {"30 degrees", 30, {4 * std::sqrt(3.0) / 2 + 1, 2 + std::sqrt(3.0)}},
        {"-30 degrees", -30, {4 * std::sqrt(3.0) / 2 + 1, 2 + std::sqrt(3.0)}},
        {"45 degrees", 45, {6 * std::sqrt(0.5), 6 * std::sqrt(0.5)}},
        {"90 acts as 45", 90, {6 * std::sqrt(0.5), 6 * std::sqrt(0.5)}},
        {"NaN acts as 0", notANumber, {4, 2}},
        {"infinity acts as 0", infinity, {4, 2}},
    };
    for (const Row& row : rows) {
        Size box = CropGeometry::straightenedBoxSize(4, 2, row.angle);
        EXPECT_NEAR(box.width, row.expected.width, 1e-12) << row.name;
        EXPECT_NEAR(box.height, row.expected.height, 1e-12) << row.name;
    }
}

// straightenedPoint takes a fraction of the display frame to a fraction of the enclosing box, and
// rotatedFramePoint goes back. Both need the frame's size in pixels, because a rotation in bare
// fractions would skew a frame that isn't square.
TEST(CropGeometry, StraightenedAndRotatedFramePointsRoundTrip)
{
    // A unit square turned by 45°: its top-left corner lands in the middle of the box's left edge.
    expectPointNear(CropGeometry::straightenedPoint({0, 0}, 45, 1, 1), {0, 0.5}, 1e-12, "corner at 45");
    expectPointNear(CropGeometry::rotatedFramePoint({0, 0.5}, 45, 1, 1), {0, 0}, 1e-12, "corner at 45 back");
    // The centre stays the centre.
    expectPointNear(CropGeometry::straightenedPoint({0.5, 0.5}, 17, 300, 200), {0.5, 0.5}, 1e-12, "centre");
    // No angle: no change at all.
    EXPECT_EQ(CropGeometry::rotatedFramePoint({0.3, 0.7}, 0, 300, 200), (Point{0.3, 0.7}));
    EXPECT_EQ(CropGeometry::straightenedPoint({0.3, 0.7}, notANumber, 300, 200), (Point{0.3, 0.7}));

    // 60 lies beyond the limit, so the round trip holds only if both directions clamp it to the
    // same 45.
    for (double angle : {-45.0, -20.0, -0.5, 0.0, 3.0, 30.0, 45.0, 60.0})
        for (Size size : {Size{300, 200}, Size{200, 300}, Size{1, 1}})
            for (Point p : {Point{0.2, 0.3}, Point{0, 0}, Point{1, 1}, Point{0.9, 0.1}}) {
                std::string name = std::to_string(angle) + " " + std::to_string(size.width);
                Point there = CropGeometry::rotatedFramePoint(p, angle, size.width, size.height);
                expectPointNear(CropGeometry::straightenedPoint(there, angle, size.width, size.height), p, 1e-12, name);
                // The frame's corners lie inside the box.
                Point corner = CropGeometry::straightenedPoint(p, angle, size.width, size.height);
                // Only the corners of the frame itself are checked. The box encloses them exactly,
                // so they can land on its edge, and the slack covers rounding there.
                if ((p.x == 0 || p.x == 1) && (p.y == 0 || p.y == 1)) {
                    EXPECT_GE(corner.x, -1e-12) << name;
                    EXPECT_LE(corner.x, 1 + 1e-12) << name;
                    EXPECT_GE(corner.y, -1e-12) << name;
                    EXPECT_LE(corner.y, 1 + 1e-12) << name;
                }
            }
}

// MARK: keeping a crop inside the straightened picture

namespace {

// Every corner of a crop normalised in the straightened box, mapped into the display frame,
// lies inside the frame less the margin of 0.2 % of the shorter side.
void expectInsideTurnedPicture(const Rect& crop, double angle, double w, double h, const std::string& name)
{
    // Checking the four corners is enough: the frame is convex, so a rectangle whose corners lie
    // inside it lies inside altogether. Fractions are scaled to pixels first, as the margin is a
    // pixel length, 0.4 for a 300 × 200 frame.
    double margin = 0.002 * std::min(w, h);
    for (Point corner : {Point{crop.minX(), crop.minY()}, Point{crop.maxX(), crop.minY()},
                         Point{crop.maxX(), crop.maxY()}, Point{crop.minX(), crop.maxY()}}) {
        Point inFrame = CropGeometry::rotatedFramePoint(corner, angle, w, h);
        EXPECT_GE(inFrame.x * w, margin - 1e-9) << name;
        EXPECT_LE(inFrame.x * w, w - margin + 1e-9) << name;
        EXPECT_GE(inFrame.y * h, margin - 1e-9) << name;
        EXPECT_LE(inFrame.y * h, h - margin + 1e-9) << name;
    }
}

}  // namespace

// Cases in which the crop must come back unchanged: no angle, an angle that isn't finite, or a
// side of zero length, even when the angle would otherwise matter. The last check differs: there
// the crop may change, but 60 must act exactly as 45.
TEST(CropGeometry, ConstrainedCropWithoutEffect)
{
    const Rect crop{0.1, 0.2, 0.5, 0.6};
    EXPECT_EQ(CropGeometry::constrainedCrop(crop, 0, 300, 200), crop);
    EXPECT_EQ(CropGeometry::constrainedCrop(crop, notANumber, 300, 200), crop);
    EXPECT_EQ(CropGeometry::constrainedCrop(crop, infinity, 300, 200), crop);
    const Rect zeroWidth{0.1, 0.2, 0, 0.6};
    EXPECT_EQ(CropGeometry::constrainedCrop(zeroWidth, 60, 300, 200), zeroWidth);
    const Rect zeroHeight{0.1, 0.2, 0.4, 0};
    EXPECT_EQ(CropGeometry::constrainedCrop(zeroHeight, 10, 300, 200), zeroHeight);
    EXPECT_EQ(CropGeometry::constrainedCrop(crop, 60, 300, 200), CropGeometry::constrainedCrop(crop, 45, 300, 200));
}

TEST(CropGeometry, ConstrainedCropOfTheWholeSquareAtFortyFiveDegrees)
{
    // A 100 × 100 frame turned by 45°: the box is 100√2 wide and the frame's edges are the
    // lines |x| + |y| = 50√2 about the centre. The whole box, scaled by t about the centre, has
    // corners at distance 100·t along the frame's axes; the margin (0.2 px) leaves 49.8.
    Rect got = CropGeometry::constrainedCrop(Rect{0, 0, 1, 1}, 45, 100, 100);
    // Setting 100·t = 49.8 gives t = 0.498, which is the side of the result as a fraction of the
    // box. Centred, it starts at (1 - 0.498) / 2 = 0.251.
    expectRectNear(got, {0.251, 0.251, 0.498, 0.498}, 1e-12, "square");
    expectInsideTurnedPicture(got, 45, 100, 100, "square");
}

TEST(CropGeometry, ConstrainedCropKeepsCentreAndAspectInsideThePicture)
{
    struct Row {
        const char* name;
        Rect crop;
        double angle;
        double w, h;
    } rows[] = {
        {"whole box, small angle", {0, 0, 1, 1}, 3, 300, 200},
        {"whole box, negative angle", {0, 0, 1, 1}, -12, 200, 300},
        {"off-centre crop", {0.3, 0.2, 0.5, 0.4}, 8, 300, 200},
        {"tall crop", {0.4, 0.05, 0.2, 0.9}, 25, 300, 200},
        {"small central crop fits already", {0.45, 0.45, 0.1, 0.1}, 10, 300, 200},
    };
    // The crop may only shrink about its own centre, with one factor for both sides; that is why
    // centre and aspect are compared with the input while the width may be smaller. These crops
    // all have their centre inside the turned picture, otherwise the centre could not be kept.
    for (const Row& row : rows) {
        Rect got = CropGeometry::constrainedCrop(row.crop, row.angle, row.w, row.h);
        EXPECT_NEAR(got.midX(), row.crop.midX(), 1e-12) << row.name;
        EXPECT_NEAR(got.midY(), row.crop.midY(), 1e-12) << row.name;
        EXPECT_NEAR(got.width / got.height, row.crop.width / row.crop.height, 1e-12) << row.name;
        EXPECT_LE(got.width, row.crop.width + 1e-15) << row.name;
        EXPECT_GT(got.width, 0) << row.name;
        expectInsideTurnedPicture(got, row.angle, row.w, row.h, row.name);
    }
    // A crop that fits keeps its size.
    Rect fits{0.45, 0.45, 0.1, 0.1};
    expectRectNear(CropGeometry::constrainedCrop(fits, 10, 300, 200), fits, 1e-12, "fits");
}

TEST(CropGeometry, ConstrainedCropCentredOutsideThePictureMovesToTheMiddle)
{
    // At 30° the corners of the box are not covered by the turned square picture.
    Rect corner{0, 0, 0.1, 0.1};
    Point centreInFrame = CropGeometry::rotatedFramePoint({corner.midX(), corner.midY()}, 30, 100, 100);
    // Guards the premise of the test. The crop's centre (0.05, 0.05) in the box maps to about
    // (0.27, -0.34) in the frame, above the picture, so no scaling about that centre could bring
    // the crop inside.
    ASSERT_TRUE(centreInFrame.x < 0 || centreInFrame.y < 0 || centreInFrame.x > 1 || centreInFrame.y > 1);

    Rect got = CropGeometry::constrainedCrop(corner, 30, 100, 100);
    EXPECT_NEAR(got.midX(), 0.5, 1e-12);
    EXPECT_NEAR(got.midY(), 0.5, 1e-12);
    EXPECT_GT(got.width, 0);
    EXPECT_LE(got.width, 0.1);
    expectInsideTurnedPicture(got, 30, 100, 100, "moved");
}

// Combines the steps: the source crop is mirrored and turned into display orientation, then
// constrained for the straighten angle. The sizes passed are those of the turned frame. With
// neither a crop nor a usable angle the result is empty, which callers have to tell apart from a
// rectangle.
TEST(CropGeometry, StraightenedCropFrame)
{
    EXPECT_EQ(CropGeometry::straightenedCropFrame(std::nullopt, 90, 0, 300, 200, false), std::nullopt);
    EXPECT_EQ(CropGeometry::straightenedCropFrame(std::nullopt, 90, notANumber, 300, 200, false), std::nullopt);

    // Straightening alone crops to the largest centred rectangle of the box's aspect.
    std::optional<Rect> alone = CropGeometry::straightenedCropFrame(std::nullopt, 0, 3, 300, 200, false);
    // Fatal, since the lines below dereference the optional.
    ASSERT_TRUE(alone);
    EXPECT_GT(alone->minX(), 0);
    EXPECT_GT(alone->minY(), 0);
    EXPECT_LT(alone->maxX(), 1);
    EXPECT_LT(alone->maxY(), 1);
    EXPECT_NEAR(alone->midX(), 0.5, 1e-12);
    EXPECT_NEAR(alone->midY(), 0.5, 1e-12);
    expectInsideTurnedPicture(*alone, 3, 300, 200, "alone");

    // With a crop and no angle: its display rectangle.
    Rect source{0.1, 0.2, 0.3, 0.4};
    for (int degrees : quarterTurns)
        for (bool mirrored : {false, true})
            EXPECT_EQ(CropGeometry::straightenedCropFrame(source, degrees, 0, 300, 200, mirrored),
                      CropGeometry::displayRect(source, degrees, mirrored));
    // With a crop and an angle: that rectangle kept inside the picture.
    EXPECT_EQ(CropGeometry::straightenedCropFrame(source, 90, 8, 200, 300, true),
              CropGeometry::constrainedCrop(CropGeometry::displayRect(source, 90, true), 8, 200, 300));
}

// This form takes the straighten angle as an extra argument and returns an optional, empty when
// there is neither a crop nor an angle. With an angle, its pixels count in the enclosing box and
// no longer in the 300 × 200 frame.
TEST(CropGeometry, StraightenedDisplayPixelRect)
{
    EXPECT_EQ(CropGeometry::displayPixelRect(std::nullopt, 0, 0.0, 300, 200, false), std::nullopt);
    EXPECT_EQ(CropGeometry::displayPixelRect(std::nullopt, 0, notANumber, 300, 200, false), std::nullopt);

    // No angle: the same as the form without straightening.
    for (Rect crop : {Rect{0.1, 0.2, 0.3, 0.4}, Rect{0.105, 0.333, 0.5, 0.6}, Rect{0.8, 0.8, 0.5, 0.5}})
        for (int degrees : quarterTurns)
            for (bool mirrored : {false, true}) {
                std::optional<Rect> got = CropGeometry::displayPixelRect(crop, degrees, 0.0, 300, 200, mirrored);
                ASSERT_TRUE(got);
                // The crops that don't fall on whole pixels matter here: both forms have to round
                // outward alike, and the one reaching past the frame must be cut off alike.
                EXPECT_EQ(*got, CropGeometry::displayPixelRect(crop, degrees, 300, 200, mirrored));
                EXPECT_TRUE((Rect{0, 0, 300, 200}).contains(*got));
                EXPECT_TRUE(isWhole(got->x) && isWhole(got->y) && isWhole(got->width) && isWhole(got->height));
                // A non-finite angle is no angle.
                EXPECT_EQ(CropGeometry::displayPixelRect(crop, degrees, notANumber, 300, 200, mirrored), got);
            }

    // With an angle: whole pixels inside the straightened box.
    Size box = CropGeometry::straightenedBoxSize(300, 200, 5);
    for (std::optional<Rect> crop : {std::optional<Rect>{}, std::optional<Rect>{Rect{0.1, 0.2, 0.6, 0.5}}}) {
        std::optional<Rect> got = CropGeometry::displayPixelRect(crop, 0, 5.0, 300, 200, false);
        ASSERT_TRUE(got);
        EXPECT_FALSE(got->isEmpty());
        // At 5° the box measures about 316.29 × 225.39, so the pixel rectangle must fit in 316 ×
        // 225. An edge rounded up against the unrounded box could end at 317, outside the picture.
        // Without a crop the straightening alone still has to yield a rectangle.
        EXPECT_TRUE((Rect{0, 0, std::round(box.width), std::round(box.height)}).contains(*got)) << show(*got);
        EXPECT_TRUE(isWhole(got->x) && isWhole(got->y) && isWhole(got->width) && isWhole(got->height));
    }
}

// MARK: the stored rectangle

TEST(CGRectCodable, KeepsItsNumbersUnstandardised)
{
    // This rectangle covers 0.3 to 0.5 across and 0.4 to 0.5 down, but storage keeps the origin
    // and the negative sizes as given. Standardising is left to the geometry functions that read
    // it.
    Rect negative{0.5, 0.5, -0.2, -0.1};
    CGRectCodable stored(negative);
    EXPECT_EQ(stored.x, 0.5);
    EXPECT_EQ(stored.width, -0.2);
    EXPECT_EQ(stored.rect(), negative);
    EXPECT_EQ(CGRectCodable(0.1, 0.2, 0.3, 0.4), CGRectCodable(Rect{0.1, 0.2, 0.3, 0.4}));
    EXPECT_NE(CGRectCodable(0.1, 0.2, 0.3, 0.4), CGRectCodable(0.1, 0.2, 0.3, 0.5));
}

// Equal keys must hash alike, or an unordered container could miss an entry it holds. The two
// zeros compare equal but differ in their sign bit, so hashing the raw bytes of the fields would
// break this.
TEST(CGRectCodable, PositiveAndNegativeZeroAreEqualAndHashAlike)
{
    CGRectCodable a(0.0, 0.0, 1, 1);
    CGRectCodable b(-0.0, -0.0, 1, 1);
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CGRectCodable>{}(a), std::hash<CGRectCodable>{}(b));
    // Field order matters to the hash.
    EXPECT_NE(std::hash<CGRectCodable>{}(CGRectCodable(1, 2, 3, 4)),
              std::hash<CGRectCodable>{}(CGRectCodable(2, 1, 3, 4)));
}

TEST(CGRectCodable, JsonHasFourRequiredNumbers)
{
    CGRectCodable read = CGRectCodable::fromJson(
        brisane::JsonReader(brisane::parseJson(R"({"x": 0.1, "y": 0.2, "width": 0.3, "height": 0.4})")));
    EXPECT_EQ(read, CGRectCodable(0.1, 0.2, 0.3, 0.4));

    // Whole numbers are numbers; other members are ignored.
    CGRectCodable extra = CGRectCodable::fromJson(brisane::JsonReader(
        brisane::parseJson(R"({"x": 0, "y": 1, "width": 2, "height": 3, "rotation": "left", "z": [1]})")));
    EXPECT_EQ(extra, CGRectCodable(0, 1, 2, 3));

    // None of the four members has a default, and no value is converted: a numeric string or a
    // flag is an error, as is a key in another case.
    struct Row {
        const char* name;
        const char* text;
    } failures[] = {
        {"missing height", R"({"x": 0.1, "y": 0.2, "width": 0.3})"},
        {"null width", R"({"x": 0.1, "y": 0.2, "width": null, "height": 0.4})"},
        {"string x", R"({"x": "0.1", "y": 0.2, "width": 0.3, "height": 0.4})"},
        {"flag y", R"({"x": 0.1, "y": true, "width": 0.3, "height": 0.4})"},
        {"key in another case", R"({"X": 0.1, "y": 0.2, "width": 0.3, "height": 0.4})"},
        {"an array", R"([0.1, 0.2, 0.3, 0.4])"},
        {"null", R"(null)"},
    };
    for (const Row& row : failures) {
        // Parsing stays outside EXPECT_THROW, so text that isn't valid JSON could not pass for a
        // refused rectangle; each of these documents parses, and it's the read that must throw.
        brisane::JsonValue document = brisane::parseJson(row.text);
        EXPECT_THROW(CGRectCodable::fromJson(brisane::JsonReader(document)), brisane::JsonError) << row.name;
    }
}

TEST(CGRectCodable, JsonRoundTripsNegativeSizesUnchanged)
{
    CGRectCodable negative(0.5, 0.25, -0.2, -0.125);
    std::string text = brisane::writeJson(negative.toJson(), brisane::JsonKeyOrder::lexicographic,
                                          brisane::JsonLayout::compact);
    // Lexicographic order puts height and width before x and y, whatever order the members were
    // added in.
    EXPECT_EQ(text, R"({"height":-0.125,"width":-0.2,"x":0.5,"y":0.25})");
    EXPECT_EQ(CGRectCodable::fromJson(brisane::JsonReader(brisane::parseJson(text))), negative);

    // JSON has no way to write NaN, so the attempt must end in an error instead of text that could
    // not be read back.
    EXPECT_THROW(brisane::writeJson(CGRectCodable(notANumber, 0, 1, 1).toJson(), brisane::JsonKeyOrder::lexicographic),
                 brisane::JsonError);
}
