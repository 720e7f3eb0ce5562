// The mask edit layer's geometry without Qt: view and source points through every orientation,
// the crop and the straightening; the source aspect; the handle sizes per text size; the right
// button's target search; the whole-gradient move and its limits; the ellipse's axis ends and
// knobs; the knob drag's turn.

#include <cmath>

#include <gtest/gtest.h>

#include "Brisane/model/MaskComponent.h"
#include "app/masking/MaskEditGeometry.h"

namespace quessel {
namespace {

using brisane::Point;
using brisane::Rect;
using Geometry = WorkspaceModel::DisplayGeometry;

// Off the origin and twice as wide as high, so a dropped offset or swapped sides would show in the
// results. The centre is (300, 150) and the lower right corner (500, 250); the view points written
// as plain numbers below depend on these values.
const Rect rect{100, 50, 400, 200};

Geometry plainGeometry(int rotation = 0, bool mirrored = false)
{
    Geometry geometry;
    geometry.rotation = rotation;
    geometry.mirrored = mirrored;
    // A quarter turn swaps the sides: the 400 by 200 picture becomes 200 by 400. The view
    // rectangle stays 400 by 200 for every rotation, so these tests check fractions of the
    // rectangle, not undistorted shapes.
    const bool quarter = rotation == 90 || rotation == 270;
    geometry.rotatedWidth = quarter ? 200 : 400;
    geometry.rotatedHeight = quarter ? 400 : 200;
    // The box equals the rotated size because no straightening angle is set here. Tests that need
    // a crop or an angle change only those fields on the returned value.
    geometry.boxWidth = geometry.rotatedWidth;
    geometry.boxHeight = geometry.rotatedHeight;
    return geometry;
}

void expectNear(const std::optional<Point>& actual, Point expected, const std::string& label)
{
    // Ends this helper before an empty result is dereferenced. An ASSERT leaves only the function
    // it stands in, so the calling test goes on with its next check.
    ASSERT_TRUE(actual) << label;
    EXPECT_NEAR(actual->x, expected.x, 1e-9) << label;
    EXPECT_NEAR(actual->y, expected.y, 1e-9) << label;
}

TEST(MaskEditGeometry, ViewAndSourceRoundTripInEveryOrientation)
{
    // Three of the points lie off the centre, so a flipped or exchanged axis moves them; (0.5,
    // 0.5) has to stay put in every orientation.
    const Point sources[] = {{0.2, 0.3}, {0.9, 0.1}, {0.5, 0.5}, {0.05, 0.95}};
    for (int rotation : {0, 90, 180, 270}) {
        for (bool mirrored : {false, true}) {
            const Geometry geometry = plainGeometry(rotation, mirrored);
            for (const Point& source : sources) {
                const std::string label = std::to_string(rotation) + (mirrored ? " mirrored" : "");
                const std::optional<Point> view = maskViewPoint(source, rect, geometry);
                ASSERT_TRUE(view) << label;
                // Only x is compared with the rectangle. A view point outside it would also fail
                // the next check, because the way back is clamped to 0 or 1 and none of the
                // sources lies on an edge.
                EXPECT_GE(view->x, rect.x) << label;
                EXPECT_LE(view->x, rect.x + rect.width) << label;
                expectNear(maskSourcePoint(*view, rect, geometry), source, label);
            }
        }
    }
}

TEST(MaskEditGeometry, KnownPointsOfTheTurnedAndMirroredPicture)
{
    struct Row {
        const char* label;
        int rotation;
        bool mirrored;
        Point source;
    };
    // The displayed picture's top-left corner, as a point of the unturned source.
    const Row rows[] = {
        {"upright", 0, false, {0, 0}},
        {"mirrored", 0, true, {1, 0}},
        {"half turn", 180, false, {1, 1}},
    };
    // Each row asks for the source point under the rectangle's origin. Mirroring flips x alone and
    // gives (1, 0); a half turn flips both axes and gives (1, 1).
    for (const Row& row : rows)
        expectNear(maskSourcePoint({rect.x, rect.y}, rect, plainGeometry(row.rotation, row.mirrored)), row.source,
                   row.label);
    // A quarter turn puts one of the two left-hand corners of the source there.
    const std::optional<Point> quarter = maskSourcePoint({rect.x, rect.y}, rect, plainGeometry(90));
    ASSERT_TRUE(quarter);
    // Any corner of the source passes here, within rounding; the check after it rules out (0, 0),
    // the corner of the upright picture. The direction of the quarter turn is therefore not pinned
    // down by this test.
    EXPECT_TRUE((std::abs(quarter->x) < 1e-9 || std::abs(quarter->x - 1) < 1e-9)
                && (std::abs(quarter->y) < 1e-9 || std::abs(quarter->y - 1) < 1e-9));
    EXPECT_FALSE(*quarter == Point({0, 0}));
}

TEST(MaskEditGeometry, APointOutsideTheImageLandsOnItsEdge)
{
    const Geometry geometry = plainGeometry();
    // Unclamped, x would be (-500 - 100) / 400 = -1.5, which becomes 0. The y of 150 lies inside
    // and stays (150 - 50) / 200 = 0.5, so each axis is clamped by itself.
    expectNear(maskSourcePoint({-500, 150}, rect, geometry), {0, 0.5}, "far left");
    expectNear(maskSourcePoint({900, 900}, rect, geometry), {1, 1}, "beyond the lower right");
    // Source to view is not clamped.
    expectNear(maskViewPoint({-0.5, 0.5}, rect, geometry), {-100, 150}, "outside the image");
}

TEST(MaskEditGeometry, TheCropFrameAndTheStraighteningMapBothWays)
{
    Geometry cropped = plainGeometry();
    // The frame is in fractions of the picture, and the view rectangle shows only that part. The
    // middle of the view is 0.25 + 0.5 * 0.5 = 0.5 on both axes.
    cropped.frame = {0.25, 0.25, 0.5, 0.5};
    expectNear(maskSourcePoint({rect.x, rect.y}, rect, cropped), {0.25, 0.25}, "crop corner");
    expectNear(maskSourcePoint({300, 150}, rect, cropped), {0.5, 0.5}, "crop centre");
    expectNear(maskViewPoint({0.25, 0.25}, rect, cropped), {rect.x, rect.y}, "back to the corner");

    Geometry straightened = plainGeometry();
    straightened.angle = 10;
    straightened.frame = {0.1, 0.1, 0.8, 0.8};
    // These points lie between 0.3 and 0.7 of the rectangle on each axis. Nearer the corners the
    // turned point could leave the picture, and the clamping in maskSourcePoint would lose the way
    // back.
    for (const Point view : {Point{220, 110}, Point{300, 150}, Point{380, 190}}) {
        const std::optional<Point> source = maskSourcePoint(view, rect, straightened);
        ASSERT_TRUE(source);
        expectNear(maskViewPoint(*source, rect, straightened), view, "straightened round trip");
    }
}

TEST(MaskEditGeometry, NothingWithoutAnImageRectangleOrDisplayGeometry)
{
    // A width of zero or a negative height leaves nothing to divide by, so the result is empty
    // rather than infinite or mirrored.
    EXPECT_FALSE(maskSourcePoint({10, 10}, {0, 0, 0, 100}, plainGeometry()));
    EXPECT_FALSE(maskSourcePoint({10, 10}, {0, 0, 100, -1}, plainGeometry()));
    EXPECT_FALSE(maskSourcePoint({10, 10}, rect, std::nullopt));
    EXPECT_FALSE(maskViewPoint({0.5, 0.5}, rect, std::nullopt));
    Geometry flat = plainGeometry();
    // Going from source to view divides by the size of the frame, so a frame without area must
    // give no point.
    flat.frame = {0.5, 0.5, 0, 0};
    EXPECT_FALSE(maskViewPoint({0.5, 0.5}, rect, flat));
}

TEST(MaskEditGeometry, SourceAspect)
{
    EXPECT_DOUBLE_EQ(maskSourceAspect(300, 150), 2);
    EXPECT_DOUBLE_EQ(maskSourceAspect(150, 300), 0.5);
    // The fallback is 1, a square, so callers can divide by the aspect without a check. It applies
    // below one pixel of height, where 300 / 0.5 would otherwise give 600.
    EXPECT_DOUBLE_EQ(maskSourceAspect(300, 0), 1) << "no height";
    EXPECT_DOUBLE_EQ(maskSourceAspect(300, 0.5), 1) << "less than a pixel";
}

TEST(MaskEditGeometry, HandleSizesFollowTheTextSize)
{
    struct Row {
        double scale, diameter, knobDistance, glyph;
    };
    // Every size is proportional to the text scale: 16 times for the diameter, 20 for the knob
    // distance and 8 for the glyph. At 1.15 that is 18.4, 23 and 9.2.
    for (const Row& row : {Row{1.15, 18.4, 23, 9.2}, Row{1.3, 20.8, 26, 10.4}, Row{1.5, 24, 30, 12},
                           Row{1.75, 28, 35, 14}}) {
        const MaskHandleSizes sizes = maskHandleSizes(row.scale);
        EXPECT_NEAR(sizes.diameter, row.diameter, 1e-9) << row.scale;
        EXPECT_NEAR(sizes.knobDistance, row.knobDistance, 1e-9) << row.scale;
        EXPECT_NEAR(sizes.glyphSize, row.glyph, 1e-9) << row.scale;
    }
}

LinearDragZone zone(Point start, Point end)
{
    // Fresh random ids let the search test tell by componentID which zone was hit. The last two
    // members stay empty, as the test does not compare them.
    return {brisane::Uuid::random(), brisane::Uuid::random(), start, end, {}, {}};
}

TEST(MaskEditGeometry, TheRightButtonTakesEndsFirstThenLinesAndTheFirstZoneWins)
{
    // The end of this zone and the start of the second are only 10 points apart, so their reaches
    // overlap. The third zone is shorter than the reach of an end, and the last has no length.
    const LinearDragZone first = zone({100, 100}, {300, 100});
    const LinearDragZone second = zone({300, 110}, {300, 300});
    const LinearDragZone shortOne = zone({500, 500}, {510, 500});
    const LinearDragZone dot = zone({700, 700}, {700, 700});
    const std::vector<LinearDragZone> zones{first, second, shortOne, dot};
    struct Row {
        const char* label;
        Point point;
        std::optional<brisane::Uuid> component;
        bool isLine;
        bool isStart;
    };
    // The rows bracket the reach: an end is hit at 14 points but not at 15, a line at 8 but not at
    // 8.5. At (300, 124) the second line is 0 points away and its start 14, yet the start wins. At
    // (505, 500) both ends are 5 points away and the start is taken.
    const Row rows[] = {
        {"on the start", {105, 105}, first.componentID, false, true},
        {"14 points from the end", {314, 100}, first.componentID, false, false},
        {"overlapping ends: the earlier zone wins", {300, 104}, first.componentID, false, false},
        {"an end beats a nearer line", {300, 124}, second.componentID, false, true},
        {"8 points from the line", {200, 108}, first.componentID, true, false},
        {"just beyond the line", {200, 108.5}, std::nullopt, false, false},
        {"a very short gradient: the start", {505, 500}, shortOne.componentID, false, true},
        {"a zero-length line is measured to its start", {700, 715}, std::nullopt, false, false},
        {"nowhere near", {900, 50}, std::nullopt, false, false},
    };
    for (const Row& row : rows) {
        const std::optional<LinearDragTarget> target = linearDragTarget(zones, row.point);
        // Stops the test when hit and miss disagree, so the dereference of row.component further
        // down is reached only for rows that name one.
        ASSERT_EQ(target.has_value(), row.component.has_value()) << row.label;
        if (!target)
            continue;
        EXPECT_EQ(target->zone.componentID, *row.component) << row.label;
        EXPECT_EQ(target->isLine, row.isLine) << row.label;
        // A line hit carries the grabbed point, an end hit tells which end it is. The isStart
        // value in the line's row is therefore not compared.
        if (target->isLine)
            EXPECT_EQ(target->grab, row.point) << row.label;
        else
            EXPECT_EQ(target->isStart, row.isStart) << row.label;
    }
}

TEST(MaskEditGeometry, TheWholeGradientMovesWithinTheImageOnEachAxis)
{
    struct Row {
        const char* label;
        Point start, end, travel, offset;
    };
    // On each axis the travel is limited to the room left by the outermost end. With x from 0.2 to
    // 0.8 that is -0.2 to 0.2, so a travel of 0.5 becomes 0.2. When an end is already outside, the
    // limit on that side becomes 0.
    const Row rows[] = {
        {"free", {0.2, 0.3}, {0.4, 0.6}, {0.1, -0.1}, {0.1, -0.1}},
        {"stops at the right edge", {0.2, 0.3}, {0.8, 0.6}, {0.5, 0}, {0.2, 0}},
        {"stops at the top", {0.2, 0.3}, {0.8, 0.6}, {0, -0.5}, {0, -0.3}},
        {"each axis apart", {0.2, 0.3}, {0.8, 0.6}, {-0.5, 0.6}, {-0.2, 0.4}},
        // Ends stored outside the image: an empty range would be undefined; the gradient may
        // come back in but goes no further out.
        {"already past the left edge: no further out", {-0.2, 0.5}, {0.5, 0.5}, {-0.1, 0}, {0, 0}},
        {"already past the left edge: back in", {-0.2, 0.5}, {0.5, 0.5}, {0.1, 0}, {0.1, 0}},
        {"back in up to the far edge", {-0.2, 0.5}, {0.5, 0.5}, {0.9, 0}, {0.5, 0}},
        {"past both edges stays", {-0.2, 0.5}, {1.3, 0.5}, {0.4, 0}, {0, 0}},
    };
    for (const Row& row : rows) {
        // Only the difference between pointer and grab counts, so any grab point would do. The
        // pointer itself may pass the edge, as with 0.5 + 0.9 = 1.4.
        const Point grab{0.5, 0.5};
        const Point offset =
            linearGradientOffset(row.start, row.end, grab, {grab.x + row.travel.x, grab.y + row.travel.y});
        EXPECT_NEAR(offset.x, row.offset.x, 1e-12) << row.label;
        EXPECT_NEAR(offset.y, row.offset.y, 1e-12) << row.label;
    }
}

TEST(MaskEditGeometry, TheEllipsesAxisEndsLieInSourcePixelSpace)
{
    brisane::MaskComponent ellipse(brisane::MaskKind::radialGradient);
    ellipse.centerX = 0.5;
    ellipse.centerY = 0.4;
    ellipse.radiusX = 0.2;
    ellipse.radiusY = 0.1;
    struct Row {
        double angle;
        Point xEnd, yEnd;
    };
    // A source twice as wide as high.
    for (const Row& row : {Row{0, {0.7, 0.4}, {0.5, 0.5}}, Row{90, {0.5, 0.8}, {0.45, 0.4}},
                           Row{-90, {0.5, 0.0}, {0.55, 0.4}}}) {
        ellipse.radialAngleDegrees = row.angle;
        // Radii are fractions of their own side, so a turned axis has to be converted through the
        // aspect. At 90 degrees the x radius of 0.2 widths is 0.4 heights and ends at y 0.4 + 0.4
        // = 0.8; the y radius of 0.1 heights is 0.05 widths and ends at x 0.45.
        const RadialAxisEnds ends = radialAxisEnds(ellipse, 2);
        expectNear(ends.xEnd, row.xEnd, "x end at " + std::to_string(row.angle));
        expectNear(ends.yEnd, row.yEnd, "y end at " + std::to_string(row.angle));
    }
    // The axis (30, 40) is 50 long, its direction (0.6, 0.8), and 25 points along it add (15, 20)
    // to the end. With no length there is no direction to divide out, and the end itself comes
    // back.
    expectNear(rotationKnobCentre({10, 10}, {40, 50}, 25), {55, 70}, "25 points beyond the end");
    expectNear(rotationKnobCentre({10, 10}, {10, 10}, 25), {10, 10}, "no axis: no direction");
}

TEST(MaskEditGeometry, TheTurnFollowsThePointersChangeOfDirection)
{
    RadialTurnTracker tracker;
    const Point centre{0.5, 0.5};
    // Builds a pointer at a given direction in pixel space. Multiplying y by the aspect is the
    // inverse of the division in the tracker, so the angle asked for is the angle measured.
    auto at = [&](double degrees, double aspect = 1) {
        const double radians = degrees * M_PI / 180;
        return Point{centre.x + 0.2 * std::cos(radians), centre.y + 0.2 * std::sin(radians) * aspect};
    };
    EXPECT_FALSE(tracker.turn(at(179), centre, 1)) << "the first event only records";
    EXPECT_TRUE(tracker.isTracking());
    // On the centre there is no direction. The recorded 179 degrees must survive this event, since
    // the next one is measured against it.
    EXPECT_FALSE(tracker.turn(centre, centre, 1)) << "the pointer on the centre";
    const std::optional<double> wrap = tracker.turn(at(-179), centre, 1);
    ASSERT_TRUE(wrap);
    EXPECT_NEAR(*wrap, 2, 1e-9) << "through ±180: +2, not -358";
    // From -179 to 170 the plain difference is 349, which wraps to -11. Each turn is measured from
    // the previous event, not from the first.
    const std::optional<double> back = tracker.turn(at(170), centre, 1);
    ASSERT_TRUE(back);
    EXPECT_NEAR(*back, -11, 1e-9);
    EXPECT_FALSE(tracker.turn(at(170), centre, 1)) << "no change";
    // Forgets the recorded direction, so the next drag starts by recording again instead of
    // jumping by the angle between the two drags.
    tracker.reset();
    EXPECT_FALSE(tracker.turn(at(10), centre, 1));

    // Directions are measured in source pixels: y is divided by the aspect.
    RadialTurnTracker wide;
    wide.turn(at(0, 2), centre, 2);
    // The offset here is about (0.141, 0.283). Without dividing y by 2 the direction would come
    // out near 63 degrees instead of 45.
    const std::optional<double> quarter = wide.turn(at(45, 2), centre, 2);
    ASSERT_TRUE(quarter);
    EXPECT_NEAR(*quarter, 45, 1e-9);
}

}  // namespace
}  // namespace quessel
