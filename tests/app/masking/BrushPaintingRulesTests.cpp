// The brush's rules without widgets: capturing a stroke (inside the image only, the spacing of
// its points, the first at the press, the release not added, the hand-over as fractions of the
// image with the radius a fraction of its width), the ring cursor and the live stroke's look,
// and the brush editor's texts.

#include <gtest/gtest.h>

#include "app/masking/BrushEditorTexts.h"
#include "app/masking/BrushOverlay.h"
#include "app/masking/BrushStrokeCapture.h"

namespace quessel {
namespace {

using brisane::Point;
using brisane::Rect;

// Checks the brush's plain functions and its stroke capture by exact values, with no window or
// event loop. Captures are fed positions in the same coordinates as this rectangle, which spans x
// from 100 to 500 and y from 50 to 250, and give back fractions of it when finished. The overlay
// tests turn a set of inputs into circles and a stroke look, and the text tests compare wording
// and rounding. Its offset from zero and its unequal sides make a forgotten origin or swapped axes
// show up in the numbers.
const Rect image{100, 50, 400, 200};

// The spacing grows with the radius: 20 gives 10 and 60 gives 30, both half. Half of 4 would be 2,
// yet 3 is expected, so small brushes do not record points closer than that.
TEST(BrushStrokeCapture, PointsAreRecordedInsideTheImageAtTheirSpacing)
{
    struct Row {
        double radius;
        double spacing;
    };
    for (const Row row : {Row{4, 3}, Row{20, 10}, Row{60, 30}}) {
        EXPECT_EQ(brushPointSpacing(row.radius), row.spacing);
        BrushStrokeCapture capture;
        EXPECT_TRUE(capture.drag({200, 100}, image, row.radius)) << "the press is the first point";
        EXPECT_FALSE(capture.drag({200 + row.spacing - 0.01, 100}, image, row.radius)) << "too close";
        // The distance counts from the last recorded point, not from the last position. With a
        // spacing of 3 the refused move was at 202.99 and this one is at 203, only 0.01 further
        // but 3 from the press.
        EXPECT_TRUE(capture.drag({200 + row.spacing, 100}, image, row.radius)) << "a move of exactly the spacing";
        EXPECT_EQ(capture.points().size(), 2u);
    }
}

TEST(BrushStrokeCapture, LeavingAndEnteringTheImage)
{
    BrushStrokeCapture capture;
    EXPECT_FALSE(capture.drag({50, 100}, image, 24)) << "a drag that starts outside records nothing there";
    EXPECT_EQ(capture.hoverPosition(), std::nullopt) << "no ring outside";
    EXPECT_TRUE(capture.drag({110, 100}, image, 24)) << "the first position inside";
    EXPECT_EQ(capture.hoverPosition(), (Point{110, 100}));
    EXPECT_FALSE(capture.drag({600, 100}, image, 24)) << "outside again";
    EXPECT_EQ(capture.hoverPosition(), std::nullopt);
    // Leaving the image does not end the stroke, so this becomes its second point.
    EXPECT_TRUE(capture.drag({300, 120}, image, 24)) << "re-entering joins the last point";
    // The image covers x from 100 up to but not including 100 + 400 = 500.
    EXPECT_FALSE(capture.drag({500, 120}, image, 24)) << "the right edge is outside";

    // Released outside: the stroke so far, as fractions of the image; the release is not added.
    const std::optional<FinishedBrushStroke> stroke = capture.finish(image, 24);
    ASSERT_TRUE(stroke);
    // Offsets are divided by the image's size: (110 - 100) / 400 = 0.025 and (100 - 50) / 200 =
    // 0.25 for the first point, 200 / 400 = 0.5 and 70 / 200 = 0.35 for the second.
    EXPECT_EQ(stroke->points, (std::vector<Point>{{0.025, 0.25}, {0.5, 0.35}}));
    EXPECT_EQ(stroke->radius, 24.0 / 400);
    EXPECT_TRUE(capture.points().empty()) << "the live stroke goes at the release";
    // Finishing cleared the points, so a second call has nothing to hand over.
    EXPECT_EQ(capture.finish(image, 24), std::nullopt) << "nothing is sent without points";

    BrushStrokeCapture dab;
    dab.drag({300, 150}, image, 24);
    const std::optional<FinishedBrushStroke> one = dab.finish(image, 24);
    ASSERT_TRUE(one) << "a click without movement paints one dab";
    EXPECT_EQ(one->points, (std::vector<Point>{{0.5, 0.5}}));

    BrushStrokeCapture hovering;
    // Hovering alone sets the ring's position, without a drag.
    hovering.hover({300, 150}, image);
    EXPECT_EQ(hovering.hoverPosition(), (Point{300, 150}));
    hovering.endHover();
    EXPECT_EQ(hovering.hoverPosition(), std::nullopt);
}

TEST(BrushOverlay, TheRingsByFeatherAndTheirCentre)
{
    BrushOverlayInputs inputs;
    inputs.rect = image;
    inputs.radius = 20;
    EXPECT_TRUE(brushRingCircles(inputs).empty()) << "no hover, no preview: no ring";
    inputs.ringPreviewActive = true;
    // The image's centre is (300, 150), and 8 % of its height of 200 is 16. This place is used
    // only while there is no hover point.
    EXPECT_EQ(brushRingCentre(inputs), (Point{300, 150 + 16})) << "8 % of the height below the centre";
    inputs.hover = Point{120, 60};
    EXPECT_EQ(brushRingCentre(inputs), (Point{120, 60})) << "the hover point first";

    struct Row {
        double feather;
        std::vector<double> diameters;  // of the circles, bottom to top
        std::size_t dashed;
    };
    // Radius 20 makes the outer ring 40 wide, drawn as circles 1 inside and 1 outside it, each
    // twice. Feather shrinks the inner ring to 40 * (1 - feather): 0.5 gives 20, hence 19 and 21.
    // At 0.02 it would be 39.2, and that ring stands alone, undashed. At 1 it would vanish, so it
    // is kept at 2, hence 1 and 3.
    const Row rows[] = {
        {0, {39, 41, 39, 41}, 0},
        {0.02, {38.2, 40.2, 38.2, 40.2}, 0},
        {0.5, {19, 21, 19, 21, 39, 41, 39, 41}, 4},
        {1, {1, 3, 1, 3, 39, 41, 39, 41}, 4},
    };
    for (const Row& row : rows) {
        inputs.feather = row.feather;
        const std::vector<BrushRingCircle> circles = brushRingCircles(inputs);
        std::vector<double> diameters;
        std::size_t dashed = 0;
        for (const BrushRingCircle& circle : circles) {
            diameters.push_back(circle.diameter);
            dashed += circle.dashes == std::vector<double>{2, 3} ? 1 : 0;
            EXPECT_EQ(circle.centre, (Point{120, 60}));
        }
        // Must stop the test on a mismatch, as the loop below indexes both lists by one count.
        ASSERT_EQ(diameters.size(), row.diameters.size()) << row.feather;
        for (std::size_t at = 0; at < diameters.size(); ++at)
            EXPECT_NEAR(diameters[at], row.diameters[at], 1e-9) << row.feather;
        EXPECT_EQ(dashed, row.dashed) << row.feather;
    }
    // The circles are listed bottom to top, so the wide translucent black one at index 0 lies
    // beneath the blue and white lines.
    const std::vector<BrushRingCircle> ring = brushRing({0, 0}, 10, {});
    ASSERT_EQ(ring.size(), 4u);
    EXPECT_EQ(ring[0].colour, (MaskEditColour{0, 0, 0, 0.6}));
    EXPECT_EQ(ring[0].lineWidth, 3);
    EXPECT_EQ(ring[2].colour, maskEditBlue) << "blue just inside";
    EXPECT_EQ(ring[2].diameter, 9);
    EXPECT_EQ(ring[3].colour, (MaskEditColour{1, 1, 1, 1})) << "white just outside";
    EXPECT_EQ(ring[3].lineWidth, 1);
}

TEST(BrushOverlay, TheLiveStrokeByModeAndIntensity)
{
    // The last value is the line width, twice the radius: 2 * 24 = 48.
    EXPECT_EQ(brushLiveStrokeLook(false, 1, 24), (BrushLiveStrokeLook{brushPaintRed, 0.5, 48}));
    EXPECT_EQ(brushLiveStrokeLook(true, 1, 24), (BrushLiveStrokeLook{MaskEditColour{1, 1, 1, 1}, 0.55, 48}));
    EXPECT_DOUBLE_EQ(brushLiveStrokeLook(false, 0.1, 4).opacity, 0.5 * 0.3) << "faint intensities count as 0.3";
    EXPECT_DOUBLE_EQ(brushLiveStrokeLook(true, 0.1, 4).opacity, 0.55 * 0.3);
    // Above the floor of 0.3 the intensity scales the opacity directly: 0.5 * 0.6 = 0.3.
    EXPECT_DOUBLE_EQ(brushLiveStrokeLook(false, 0.6, 4).opacity, 0.3);
}

TEST(BrushEditorTexts, TheTargetButtonCountAndPercentage)
{
    EXPECT_EQ(brushTargetLook(true), (BrushTargetLook{SRGBColor{140, 203, 218}, "Current mask brush target", "Selected",
                                                      "New strokes paint into this component. Click to put the brush "
                                                      "away."}));
    EXPECT_EQ(brushTargetLook(false), (BrushTargetLook{SRGBColor{181, 181, 181}, "Paint into this mask component",
                                                       "Not selected", "Paint into this component"}));
    EXPECT_EQ(brushStrokeCountText(0), "0 strokes");
    EXPECT_EQ(brushStrokeCountText(1), "1 stroke");
    EXPECT_EQ(brushStrokeCountText(12), "12 strokes");
    EXPECT_EQ(brushIntensityReadout(1.0), "100%");
    EXPECT_EQ(brushIntensityReadout(0.5), "50%");
    EXPECT_EQ(brushIntensityReadout(0.35), "35%");
    EXPECT_EQ(brushIntensityReadout(0.01), "1%");
    // 0.125 is exact in binary, so this is a true half: 12.5 becomes 13, where rounding halves to
    // even would give 12.
    EXPECT_EQ(brushIntensityReadout(0.125), "13%") << "halves away from zero";
}

}  // namespace
}  // namespace quessel
