// The crop overlay's Qt-free geometry: the straightened bounds, the hit zones and their ties, the
// compass sectors, the drags for move, free and ratio-locked resize and rotate, and the ratio the
// Original aspect keeps on the canvas.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>

#include "app/canvas/CropOverlayGeometry.h"

namespace quessel {
namespace {

using brisane::Point;
using brisane::Rect;

constexpr double cropNaN = std::numeric_limits<double>::quiet_NaN();

void expectCropRect(const Rect& actual, const Rect& expected, double tolerance = 1e-6)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.width, expected.width, tolerance);
    EXPECT_NEAR(actual.height, expected.height, tolerance);
}

// A 300 × 200 fitted image at the origin; unturned, its straightened bounds are itself.
const Rect image{0, 0, 300, 200};
// A 100-point square frame in the middle-left of it.
const Rect frame{100, 50, 100, 100};

TEST(CropOverlayGeometry, StraightenedBoundsEncloseTheTurnedImageAboutItsCentre)
{
    expectCropRect(straightenedBounds(image, 0), image);
    expectCropRect(straightenedBounds(image, cropNaN), image);
    const double side = 500 / std::sqrt(2.0);  // (300 + 200) · cos 45°
    // 90° and -170° are expected to give the same square as ±45°, because the angle is clamped to
    // that range first. Unclamped, 90° would give a box of 200 by 300.
    for (const double angle : {45.0, -45.0, 90.0, -170.0})
        expectCropRect(straightenedBounds(image, angle), {150 - side / 2, 100 - side / 2, side, side});
    // An image off the origin shows that the turn is about the image's own centre: 10 + 150 = 160
    // and 20 + 100 = 120. The radians below are 10°, so the width is about 295.4 + 34.7 = 330.2.
    const Rect ten = straightenedBounds({10, 20, 300, 200}, 10);
    EXPECT_NEAR(ten.midX(), 160, 1e-9);
    EXPECT_NEAR(ten.midY(), 120, 1e-9);
    EXPECT_NEAR(ten.width, 300 * std::cos(0.174532925199) + 200 * std::sin(0.174532925199), 1e-6);
}

TEST(CropOverlayGeometry, FrameRectAndNormalisedFrameAreInverse)
{
    // A negative origin would expose a lost offset: x is -20 + 0.1 · 400 = 20 and y is 10 + 0.2 ·
    // 250 = 60.
    const Rect bounds{-20, 10, 400, 250};
    const Rect normalised{0.1, 0.2, 0.5, 0.4};
    expectCropRect(cropFrameRect(normalised, bounds), {20, 60, 200, 100});
    expectCropRect(normalisedCropFrame({20, 60, 200, 100}, bounds), normalised);
}

struct ZoneCase {
    std::string name;
    Rect frame;
    Point point;
    CropZone expected;
};

// Handles sit on the corners and the middles of the sides, and catch a press up to and including
// 14 points away. The reach is a circle, not a square: (90, 40) is 10 off the corner (100, 50) on
// each axis but 14.14 away, so it counts as outside.
TEST(CropOverlayGeometry, HitZoneTakesHandlesFirstThenInsideThenOutside)
{
    // The handles on its left side lie at y 50, 60 and 70. A press at y 66 is 4 from the bottom
    // one and 6 from the middle one, so the nearer wins; y 55 is 5 from two of them, and then the
    // corner wins.
    const Rect flat{100, 50, 100, 20};  // under 28 points tall: the side handles' catch areas overlap
    const ZoneCase cases[] = {
        {"on a corner", frame, {100, 50}, CropZone::onHandle(CropHandle::topLeft)},
        {"ten points outside near a corner", frame, {90, 50}, CropZone::onHandle(CropHandle::topLeft)},
        {"exactly at the catch radius", frame, {214, 100}, CropZone::onHandle(CropHandle::right)},
        {"just past the catch radius", frame, {214.01, 100}, CropZone::outside(6)},
        {"diagonally past the radius", frame, {90, 40}, CropZone::outside(1)},
        {"inside", frame, {150, 100}, CropZone::inside()},
        {"inside near but beyond a handle", frame, {115, 65}, CropZone::inside()},
        {"above", frame, {150, 20}, CropZone::outside(0)},
        {"left", frame, {40, 100}, CropZone::outside(2)},
        {"below", frame, {150, 180}, CropZone::outside(4)},
        {"right", frame, {260, 100}, CropZone::outside(6)},
        {"nearer of two handles", flat, {100, 66}, CropZone::onHandle(CropHandle::bottomLeft)},
        {"tie: top left before left", flat, {100, 55}, CropZone::onHandle(CropHandle::topLeft)},
        {"tie: bottom left before left", flat, {100, 65}, CropZone::onHandle(CropHandle::bottomLeft)},
        {"tie: top before bottom", flat, {150, 60}, CropZone::onHandle(CropHandle::top)},
        {"tie: top right before right", flat, {200, 55}, CropZone::onHandle(CropHandle::topRight)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cropHitZone(c.point, c.frame), c.expected) << c.name;
}

TEST(CropOverlayGeometry, SectorsGoCounterClockwiseFromStraightAbove)
{
    const Point centre{50, 50};
    // There are eight sectors of 45°, each centred on its direction: (55, 0) and (45, 0) are under
    // 6° to either side of straight above, and both are 0. The last point checks that a huge
    // distance does not disturb the result.
    const struct {
        Point point;
        int sector;
    } cases[] = {
        {{50, 0}, 0},   {{10, 10}, 1},  {{0, 50}, 2},  {{10, 90}, 3}, {{50, 100}, 4},
        {{90, 90}, 5},  {{100, 50}, 6}, {{90, 10}, 7}, {{55, 0}, 0},  {{45, 0}, 0},
        {{100, 45}, 6}, {{100, 55}, 6}, {{-1e9, -1}, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rotationCursorSector(c.point, centre), c.sector) << c.point.x << ", " << c.point.y;
}

TEST(CropOverlayGeometry, APressBeginsResizeMoveOrRotate)
{
    const CropDrag corner = beginCropDrag({92, 150}, frame, 5);
    EXPECT_EQ(corner.kind, CropDrag::Kind::resize);
    EXPECT_EQ(corner.handle, CropHandle::bottomLeft);
    EXPECT_EQ(corner.anchor, frame);

    const CropDrag move = beginCropDrag({120, 80}, frame, 5);
    EXPECT_EQ(move.kind, CropDrag::Kind::move);
    // The grip is the press less the frame's origin, 120 - 100 and 80 - 50; a move keeps that
    // offset under the pointer.
    EXPECT_EQ(move.grip, (Point{20, 30}));
    EXPECT_EQ(move.anchor, frame);

    const CropDrag rotate = beginCropDrag({150, 0}, frame, 5);
    EXPECT_EQ(rotate.kind, CropDrag::Kind::rotate);
    EXPECT_EQ(rotate.anchorAngle, 5);
    // Screen y grows downwards, so straight above the centre is a bearing of -90°, not +90°.
    EXPECT_NEAR(rotate.startBearing, -std::numbers::pi / 2, 1e-12);
    EXPECT_EQ(rotate.anchor, frame);
}

struct DragCase {
    std::string name;
    Point press;
    Point location;
    std::optional<double> ratio;
    Rect expected;
};

TEST(CropOverlayGeometry, DraggedFrameFollowsThePointerWithinTheBounds)
{
    // The ratio rows can be worked by hand. For 3:2 with the pointer at (100, 180), the offset
    // from the fixed corner is (0, 130); projected onto the direction (1.5, 1) it gives a height
    // of 130 / 3.25 = 40, hence 60 by 40. At the least size the shorter side is 32, so 3:2 stops
    // at 48 by 32. For 9:16 on the right edge, a width of 60 gives a height of 106.7 centred on y
    // 100, and the 200 points available cap the width at 112.5.
    const DragCase cases[] = {
        // Moves keep the size and slide along the bounds' edges.
        {"move", {120, 70}, {140, 90}, {}, {120, 70, 100, 100}},
        {"move against the right edge", {120, 70}, {500, 90}, {}, {200, 70, 100, 100}},
        {"move out past the top left", {120, 70}, {-50, -50}, {}, {0, 0, 100, 100}},
        // Free resize: the edge goes under the pointer, the other edges stay, 32 points at least.
        {"top left corner", {100, 50}, {80, 30}, {}, {80, 30, 120, 120}},
        {"press near a corner puts it under the pointer", {195, 145}, {205, 155}, {}, {100, 50, 105, 105}},
        {"corner beyond the bounds", {200, 150}, {400, 400}, {}, {100, 50, 200, 150}},
        {"left edge past the right edge", {100, 100}, {250, 100}, {}, {168, 50, 32, 100}},
        {"top edge past the bottom edge", {150, 50}, {150, 400}, {}, {100, 118, 100, 32}},
        {"bottom edge up past the top", {150, 150}, {150, 0}, {}, {100, 50, 100, 32}},
        // Ratio 3:2 on a corner: the width of the pointer's projection onto the diagonal.
        {"3:2 straight below the fixed corner", {200, 150}, {100, 180}, 1.5, {100, 50, 60, 40}},
        {"3:2 never under 48 by 32", {200, 150}, {100, 115}, 1.5, {100, 50, 48, 32}},
        {"3:2 past the fixed corner", {200, 150}, {0, 0}, 1.5, {100, 50, 48, 32}},
        {"3:2 stops at the room on the right", {200, 150}, {300, 200}, 1.5, {100, 50, 200, 200 / 1.5}},
        {"a press on a corner applies the ratio", {200, 150}, {200, 150}, 1.5, {100, 50, 1500 / 13.0, 1000 / 13.0}},
        {"1:1 top left stops at the room above", {100, 50}, {0, 0}, 1.0, {50, 0, 150, 150}},
        // Ratio 9:16 on the right edge: centred on the old centre line, limited by the nearer of
        // the top and bottom.
        {"9:16 right edge", {200, 100}, {160, 100}, 0.5625, {100, 100 - 160 / 3.0, 60, 320 / 3.0}},
        {"9:16 right edge at the vertical limit", {200, 100}, {300, 100}, 0.5625, {100, 0, 112.5, 200}},
        {"9:16 left edge at its minimum", {100, 100}, {250, 100}, 0.5625, {168, 100 - 256 / 9.0, 32, 512 / 9.0}},
        // Ratio 3:2 on the top and bottom edges: centred on the old vertical centre line.
        {"3:2 top edge", {150, 50}, {150, 100}, 1.5, {112.5, 100, 75, 50}},
        {"3:2 top edge at its minimum", {150, 50}, {150, 140}, 1.5, {126, 118, 48, 32}},
        {"3:2 bottom edge at the room below", {150, 150}, {150, 400}, 1.5, {37.5, 50, 225, 150}},
    };
    const Rect wide{0, 0, 300, 200};
    for (const auto& c : cases) {
        const CropDrag drag = beginCropDrag(c.press, frame, 0);
        ASSERT_NE(drag.kind, CropDrag::Kind::rotate) << c.name;
        expectCropRect(draggedCropFrame(drag, c.location, wide, c.ratio), c.expected);
        // expectCropRect does not know the row's name, so the first failing row is named here,
        // which also ends the test.
        if (HasFailure())
            FAIL() << c.name;
    }
}

TEST(CropOverlayGeometry, RatioLockedBottomEdgeStopsAtTheHorizontalLimit)
{
    // With room below but not beside, the height stops where the width reaches the nearer side.
    const Rect tall{0, 0, 300, 600};
    const CropDrag drag = beginCropDrag({150, 150}, frame, 0);
    // The pointer asks for a height of 550, but the centre line at x 150 has 150 on either side,
    // so the width stops at 300 and 1:1 holds the height to 300, with the top edge still at 50.
    expectCropRect(draggedCropFrame(drag, {150, 600}, tall, 1.0), {0, 50, 300, 300});
}

TEST(CropOverlayGeometry, RotationSubtractsTheSweptAngleWrappedAndClamped)
{
    // The points lie 100 from the frame's centre (150, 100). Its corners are about 71 away and
    // catch 14 more, so each press is clear of the handles and begins a rotation. Larger bearings
    // go clockwise on screen.
    const auto atBearing = [](double degrees) {
        const double a = degrees * std::numbers::pi / 180;
        return Point{150 + 100 * std::cos(a), 100 + 100 * std::sin(a)};
    };
    // The sweep is wrapped to within half a turn before it is subtracted, and the result is then
    // clamped to ±45. From 180 to -179 the raw sweep is -359, which wraps to 1 and gives -1; from
    // -90 to 100 it is 190, which wraps to -170 and gives 170, clamped to 45.
    const struct {
        std::string name;
        double anchorAngle;
        double startBearing;
        double bearing;
        double expected;
    } cases[] = {
        {"no movement", 3, -90, -90, 3},
        {"ten degrees clockwise on screen", 0, -90, -80, -10},
        {"ten degrees counter-clockwise", 0, -90, -100, 10},
        {"clamped at 45", 40, -90, -100, 45},
        {"clamped at -45", 0, -90, 0, -45},
        {"just across the left: wraps to a small turn", 0, 180, -179, -1},
        {"just across the left the other way", 0, -179, 179, 2},
        {"more than half a turn wraps to the other side", 0, -90, 100, 45},
    };
    for (const auto& c : cases) {
        const CropDrag drag = beginCropDrag(atBearing(c.startBearing), frame, c.anchorAngle);
        ASSERT_EQ(drag.kind, CropDrag::Kind::rotate) << c.name;
        EXPECT_NEAR(rotatedCropAngle(drag, atBearing(c.bearing)), c.expected, 1e-9) << c.name;
    }
}

TEST(CropOverlayGeometry, AClickWithoutMovingEditsTheUnchangedFrame)
{
    const Rect normalised{0.3, 0.25, 0.4, 0.5};
    const Rect bounds = straightenedBounds(image, 0);
    // On these bounds the frame is 120 by 100 at (90, 50): the press at (150, 100) is its centre
    // and begins a move, while (150, 5) is 45 above the top handle and begins a rotation.
    const Rect rect = cropFrameRect(normalised, bounds);

    const CropOverlayEdit inside = cropDragEdit(beginCropDrag({150, 100}, rect, 0), {150, 100}, image, 0, {});
    expectCropRect(inside.frame, normalised);
    EXPECT_EQ(inside.angleDegrees, 0);

    const CropOverlayEdit outside = cropDragEdit(beginCropDrag({150, 5}, rect, 0), {150, 5}, image, 0, {});
    expectCropRect(outside.frame, normalised);
    EXPECT_EQ(outside.angleDegrees, 0);
}

TEST(CropOverlayGeometry, EveryChangeRestartsFromTheAnchor)
{
    // At a turned angle, a frame moved against the left edge is shrunk to stay on the picture; brought
    // back, it has its size again.
    const double angle = 10;
    const Rect bounds = straightenedBounds(image, angle);
    const Rect normalised{0.4, 0.4, 0.2, 0.2};
    const Rect rect = cropFrameRect(normalised, bounds);
    // The frame is about 66 by 50 points here, so its centre is some 25 from the nearest handle,
    // beyond the catch radius, and the press begins a move.
    const CropDrag drag = beginCropDrag({rect.midX(), rect.midY()}, rect, angle);
    ASSERT_EQ(drag.kind, CropDrag::Kind::move);

    const CropOverlayEdit cornered = cropDragEdit(drag, {-1000, rect.midY()}, image, angle, {});
    EXPECT_LT(cornered.frame.width, 0.2);
    EXPECT_LT(cornered.frame.height, 0.2);
    EXPECT_EQ(cornered.angleDegrees, angle);

    // The same drag is used again. Its anchor still holds the frame as pressed, so nothing of the
    // shrunk result carries over; building on the last edit would leave the frame small.
    const CropOverlayEdit back = cropDragEdit(drag, {rect.midX(), rect.midY()}, image, angle, {});
    expectCropRect(back.frame, normalised);
}

TEST(CropOverlayGeometry, RotatingKeepsTheAnchorFrameOnTheTurnedPicture)
{
    // The whole image turned 20°: the frame is normalised to the new bounds and shrunk onto the
    // picture, centred where it was.
    const Rect rect = cropFrameRect({0, 0, 1, 1}, straightenedBounds(image, 0));
    const CropDrag drag = beginCropDrag({150, -50}, rect, 0);
    ASSERT_EQ(drag.kind, CropDrag::Kind::rotate);
    const double a = -70 * std::numbers::pi / 180;  // 20° counter-clockwise from straight above
    const CropOverlayEdit edit = cropDragEdit(drag, {150 + 150 * std::cos(a), 100 + 150 * std::sin(a)}, image, 0, {});
    EXPECT_NEAR(edit.angleDegrees, -20, 1e-9);
    EXPECT_NEAR(edit.frame.x + edit.frame.width / 2, 0.5, 1e-6);
    EXPECT_NEAR(edit.frame.y + edit.frame.height / 2, 0.5, 1e-6);
    const Rect turned = straightenedBounds(image, -20);
    // 300 / turned.width, about 0.856, is the share the frame would take at its old size; less
    // than that means it was shrunk to fit the turned picture.
    EXPECT_LT(edit.frame.width, 300 / turned.width);
    // The bounds at -20° are not 3:2, so the normalised sides are taken back to points before
    // their ratio is compared with 300 / 200.
    EXPECT_NEAR(edit.frame.width * turned.width / (edit.frame.height * turned.height), 1.5, 1e-6);
}

TEST(CropOverlayGeometry, OriginalRatioFollowsTheFramesOrientation)
{
    // The frame's sides in pixels decide which way round the image's ratio is used: 0.5 by 1 of
    // 3000 by 2000 is 1500 by 2000, portrait, hence 2/3, while 0.4 by 0.6 is 1200 by 1200, and a
    // tie counts as landscape. At 45° the sides are measured in the square bounds, so 0.9 by 1 is
    // portrait.
    const struct {
        std::string name;
        brisane::Size image;
        double angle;
        Rect frame;
        std::optional<double> expected;
    } cases[] = {
        {"portrait frame of a landscape image", {3000, 2000}, 0, {0, 0, 0.5, 1}, 2 / 3.0},
        {"wide frame", {3000, 2000}, 0, {0, 0, 1, 1}, 1.5},
        {"square frame in pixels", {3000, 2000}, 0, {0.1, 0.1, 0.4, 0.6}, 1.5},
        {"wide frame of a portrait image", {2000, 3000}, 0, {0, 0, 1, 0.5}, 1.5},
        {"portrait frame of a portrait image", {2000, 3000}, 0, {0, 0, 1, 1}, 2 / 3.0},
        {"at 45° the bounds are square", {3000, 2000}, 45, {0, 0, 0.9, 1}, 2 / 3.0},
        {"at 45° a square frame counts as landscape", {3000, 2000}, 45, {0.1, 0.1, 0.8, 0.8}, 1.5},
        {"an angle that is not a number counts as 0", {3000, 2000}, cropNaN, {0, 0, 0.5, 1}, 2 / 3.0},
        {"zero width", {0, 2000}, 0, {0, 0, 1, 1}, std::nullopt},
        {"zero height", {3000, 0}, 0, {0, 0, 1, 1}, std::nullopt},
        {"under one pixel", {0.5, 2000}, 0, {0, 0, 1, 1}, std::nullopt},
        {"not a number", {cropNaN, 2000}, 0, {0, 0, 1, 1}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto ratio = originalCropRatio(c.image, c.angle, c.frame);
        ASSERT_EQ(ratio.has_value(), c.expected.has_value()) << c.name;
        if (ratio) {
            EXPECT_NEAR(*ratio, *c.expected, 1e-12) << c.name;
        }
    }
}

}  // namespace
}  // namespace quessel
