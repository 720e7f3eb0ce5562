// What the range-sampling layer draws over the image, without Qt: source boxes and points on
// the displayed image, the marker lists by the session's state, the sample square's place and
// the glyph sizes, as tables.

#include <algorithm>

#include <gtest/gtest.h>

#include "app/masking/RangeSamplingScene.h"
#include "app/workspace/DisplayGeometry.h"

namespace quessel {
namespace {

using brisane::Point;
using brisane::Rect;
using brisane::Size;
using brisane::Uuid;
using Geometry = WorkspaceModel::DisplayGeometry;

// The same 400 by 200 as the rotated size and the display box in samplingGeometry(), so with no
// crop or turn a source fraction becomes a displayed point by multiplying x by 400 and y by 200.
const Size samplingImageSize{400, 200};

// The frame and the angle keep their defaults, which the tests rely on to mean the whole picture,
// unturned. Cases that need something else copy this geometry and change one part of it.
Geometry samplingGeometry()
{
    Geometry geometry;
    geometry.rotatedWidth = 400;
    geometry.rotatedHeight = 200;
    geometry.boxWidth = 400;
    geometry.boxHeight = 200;
    return geometry;
}

// The right half of the picture, cropped.
Geometry rightHalfCrop()
{
    Geometry geometry = samplingGeometry();
    // The frame is x, y, width, height in fractions of the picture. The display box stays 400
    // wide, so the kept half is stretched to twice its width: source x 0.5 shows at 0 and 0.75 at
    // 200, while y still scales by 200.
    geometry.frame = {0.5, 0, 0.5, 1};
    return geometry;
}

// The ASSERT leaves only this helper, which keeps the optional from being read when empty; the
// calling test carries on with its next check. The label tells which call failed.
void expectRect(const std::optional<Rect>& actual, const Rect& expected, const char* label)
{
    ASSERT_TRUE(actual.has_value()) << label;
    EXPECT_NEAR(actual->x, expected.x, 1e-9) << label;
    EXPECT_NEAR(actual->y, expected.y, 1e-9) << label;
    EXPECT_NEAR(actual->width, expected.width, 1e-9) << label;
    EXPECT_NEAR(actual->height, expected.height, 1e-9) << label;
}

TEST(RangeSamplingScene, SourceBoxesBecomeDisplayedBoxesClippedToTheImageOrNothing)
{
    expectRect(displayedRectForSourceRect({0.25, 0.25, 0.5, 0.5}, samplingImageSize, samplingGeometry()), {100, 50, 200, 100}, "inside");
    // Under the crop of the right half a box across the middle keeps only its right part.
    expectRect(displayedRectForSourceRect({0.25, 0.25, 0.5, 0.5}, samplingImageSize, rightHalfCrop()), {0, 50, 200, 100},
               "clipped");
    // The box ends at x 0.3 and the crop starts at 0.5, so clipping leaves nothing, and the result
    // is an empty optional rather than a rectangle of zero size.
    EXPECT_FALSE(displayedRectForSourceRect({0.1, 0.1, 0.2, 0.2}, samplingImageSize, rightHalfCrop())) << "wholly outside";
    EXPECT_FALSE(displayedRectForSourceRect({0.6, 0.2, 0, 0.3}, samplingImageSize, samplingGeometry())) << "no width";
    EXPECT_FALSE(displayedRectForSourceRect({0.2, 0.2, 0.3, 0.3}, {0, 200}, samplingGeometry())) << "no image";
    EXPECT_FALSE(displayedRectForSourceRect({0.2, 0.2, 0.3, 0.3}, samplingImageSize, std::nullopt)) << "no geometry";
    Geometry noFrame = samplingGeometry();
    // A frame without extent gives the mapping nothing to scale by, so no corner has a displayed
    // point and the whole box yields nothing.
    noFrame.frame = {0, 0, 0, 0};
    EXPECT_FALSE(displayedRectForSourceRect({0.2, 0.2, 0.3, 0.3}, samplingImageSize, noFrame)) << "a corner cannot be mapped";
}

TEST(RangeSamplingScene, UnderAStraightenedFrameABoxIsTheUprightBoundingBoxOfItsTurnedCorners)
{
    Geometry turned = samplingGeometry();
    turned.angle = 20;
    // 0.9397 and 0.3420 are the cosine and sine of 20 degrees. The display box is the upright
    // rectangle around the turned 400 by 200 picture, about 444.28 by 324.74.
    turned.boxWidth = 400 * 0.9397 + 200 * 0.3420;
    turned.boxHeight = 400 * 0.3420 + 200 * 0.9397;
    const Rect source{0.4, 0.4, 0.2, 0.2};
    const std::optional<Rect> shown = displayedRectForSourceRect(source, samplingImageSize, turned);
    ASSERT_TRUE(shown);
    // Seeds far beyond any displayed coordinate, so the first corner replaces all four and the
    // loop needs no special first step.
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    // All four corners are needed: after a turn the leftmost, rightmost, highest and lowest points
    // belong to different corners. Each is mapped by displayedPointForSource, so the expected box
    // comes from the point mapping and not from written-out numbers.
    for (Point corner : {Point{0.4, 0.4}, Point{0.6, 0.4}, Point{0.4, 0.6}, Point{0.6, 0.6}}) {
        const Point at = displayedPointForSource(corner, samplingImageSize, turned).value();
        minX = std::min(minX, at.x), maxX = std::max(maxX, at.x);
        minY = std::min(minY, at.y), maxY = std::max(maxY, at.y);
    }
    expectRect(shown, {minX, minY, maxX - minX, maxY - minY}, "bounding box");
    const Point topLeft = displayedPointForSource({0.4, 0.4}, samplingImageSize, turned).value();
    const Point topRight = displayedPointForSource({0.6, 0.4}, samplingImageSize, turned).value();
    // A rectangle made from the two top corners alone would be exactly as high as their difference
    // in y. The lower corners have to add more than one pixel to that.
    EXPECT_GT(shown->height, std::abs(topRight.y - topLeft.y) + 1) << "wider than the box's own top edge";
}

// An active session with the given markers over the uncropped picture. The moving box, the pressed
// point, the last sample and the creating flag stay at their defaults, and each test sets those it
// is about.
RangeSamplingSceneInputs sessionWith(std::vector<RangeMaskSourceRegionMarker> regions,
                                     std::vector<RangeMaskSourcePointMarker> points)
{
    RangeSamplingSceneInputs inputs;
    inputs.sessionActive = true;
    inputs.regionMarkers = std::move(regions);
    inputs.pointMarkers = std::move(points);
    inputs.image = samplingImageSize;
    inputs.geometry = samplingGeometry();
    return inputs;
}

TEST(RangeSamplingScene, MarkersFollowTheSessionAndTheBoxBeingMovedIsLeftToTheSurface)
{
    const Uuid box = Uuid::random(), moved = Uuid::random(), point = Uuid::random();
    const auto regions = std::vector<RangeMaskSourceRegionMarker>{
        {box, brisane::MaskKind::colorRange, {0.1, 0.1, 0.2, 0.2}},
        {moved, brisane::MaskKind::colorRange, {0.5, 0.5, 0.2, 0.2}}};
    const auto points = std::vector<RangeMaskSourcePointMarker>{{point, brisane::MaskKind::colorRange, {0.5, 0.25}}};

    RangeSamplingSceneInputs inputs = sessionWith(regions, points);
    // The box with this id is left out of the scene's list, so one of the two regions remains and
    // it must be the other one.
    inputs.movingID = moved;
    RangeSamplingScene scene = buildRangeSamplingScene(inputs);
    ASSERT_EQ(scene.boxes.size(), 1u);
    EXPECT_EQ(scene.boxes[0].id, box);
    ASSERT_EQ(scene.points.size(), 1u);
    // 0.5 of 400 is 200 and 0.25 of 200 is 50.
    EXPECT_EQ(scene.points[0].centre, (Point{200, 50}));
    EXPECT_TRUE(scene.hasMarkers);

    // The inputs are carried on from above and still hold two regions and a point, so the empty
    // lists that follow come from this flag alone.
    inputs.createsComponent = true;  // a session still creating its component shows none
    inputs.markerSourcePoint = Point{0.25, 0.5};
    scene = buildRangeSamplingScene(inputs);
    EXPECT_TRUE(scene.boxes.empty());
    EXPECT_TRUE(scene.points.empty());
    EXPECT_FALSE(scene.hasMarkers);
    // 0.25 of 400 and 0.5 of 200 both give 100. The last sample may show here because hasMarkers
    // is false, even though the inputs hold markers.
    EXPECT_EQ(scene.sampleSquare, (Point{100, 100})) << "the last sample's square";

    // The last sample is still set, so the missing square is due to the inactive session.
    inputs.sessionActive = false;
    EXPECT_EQ(buildRangeSamplingScene(inputs).sampleSquare, std::nullopt);
}

TEST(RangeSamplingScene, PointsOnTheImagesEdgesAreDrawnAndPointsOutsideAreNot)
{
    struct Case {
        Point source;
        bool drawn;
    };
    // The limits 0 and 1 belong to the image on both axes; a point just past either one is
    // dropped.
    const Case cases[] = {{{0, 0}, true}, {{1, 1}, true}, {{1, 0.5}, true}, {{0.5, 1}, true},
                          {{1.0001, 0.5}, false}, {{0.5, -0.001}, false}};
    for (const Case& c : cases) {
        const RangeSamplingScene scene =
            buildRangeSamplingScene(sessionWith({}, {{Uuid::random(), brisane::MaskKind::luminanceRange, c.source}}));
        EXPECT_EQ(scene.points.size(), c.drawn ? 1u : 0u) << c.source.x << ", " << c.source.y;
        // The flag goes by the markers the session lists, not by the points that pass the bounds
        // test, so a marker off the image still counts.
        EXPECT_TRUE(scene.hasMarkers) << "listed, drawn or not";
    }
}

TEST(RangeSamplingScene, TheSampleSquareFollowsThePressElseTheLastSampleOnlyWithoutMarkers)
{
    struct Case {
        const char* label;
        bool markers;
        std::optional<Point> drag;
        std::optional<Point> last;
        std::optional<Point> expected;
    };
    // The pressed point is already in displayed coordinates and comes through unchanged, as {10,
    // 20} does. The last sample is a source fraction and is mapped first: {0.5, 0.5} becomes {200,
    // 100}. Unlike a marker it isn't tested against the image, so x 1.5 becomes 600.
    const Case cases[] = {
        {"pressed", true, Point{10, 20}, Point{0.5, 0.5}, Point{10, 20}},
        {"pressed, no markers", false, Point{10, 20}, Point{0.5, 0.5}, Point{10, 20}},
        {"last sample, no markers", false, std::nullopt, Point{0.5, 0.5}, Point{200, 100}},
        {"last sample off the samplingImageSize, no bounds test", false, std::nullopt, Point{1.5, 0.5}, Point{600, 100}},
        {"markers hide the last sample", true, std::nullopt, Point{0.5, 0.5}, std::nullopt},
        {"nothing", false, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        RangeSamplingSceneInputs inputs = sessionWith(
            {}, c.markers ? std::vector<RangeMaskSourcePointMarker>{{Uuid::random(), brisane::MaskKind::colorRange,
                                                                     {0.1, 0.1}}}
                          : std::vector<RangeMaskSourcePointMarker>{});
        inputs.dragPoint = c.drag;
        inputs.markerSourcePoint = c.last;
        EXPECT_EQ(buildRangeSamplingScene(inputs).sampleSquare, c.expected) << c.label;
    }
}

TEST(RangeSamplingScene, GlyphsFollowTheTextSize)
{
    struct Case {
        double scale;
        RangeGlyphSizes expected;
    };
    // Each size is a fixed base times the scale: 14, 4, 18, 28 and 23 for ring, dot, arm, outer
    // and inner square. At 1.5 that makes 21, 6, 27, 42 and 34.5, with no rounding to whole
    // pixels.
    for (const Case& c : {Case{1.15, {16.1, 4.6, 20.7, 32.2, 26.45}}, Case{1.3, {18.2, 5.2, 23.4, 36.4, 29.9}},
                          Case{1.5, {21, 6, 27, 42, 34.5}}, Case{1.75, {24.5, 7, 31.5, 49, 40.25}}}) {
        const RangeGlyphSizes sizes = rangeGlyphSizes(c.scale);
        EXPECT_NEAR(sizes.ring, c.expected.ring, 1e-9);
        EXPECT_NEAR(sizes.dot, c.expected.dot, 1e-9);
        EXPECT_NEAR(sizes.arm, c.expected.arm, 1e-9);
        EXPECT_NEAR(sizes.squareOuter, c.expected.squareOuter, 1e-9);
        EXPECT_NEAR(sizes.squareInner, c.expected.squareInner, 1e-9);
    }
}

}  // namespace
}  // namespace quessel
