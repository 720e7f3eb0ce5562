// The click layer's display list: who catches the click, the person outlines (ticked in accent
// at 3 points, others white at 2, all dashed 6 on 3 off, none on the regions step), their corners
// through the display geometry (a straightened frame gives a turned quadrilateral), and the
// guidance marker's size by the text size.

#include <cmath>

#include <gtest/gtest.h>

#include "app/masking/SemanticSelectionScene.h"

namespace quessel {
namespace {

using brisane::MaskKind;
using brisane::Point;
using brisane::Rect;

// The rotated frame and the box have the same size, so the mapping has scale one and expected
// corners can be worked out by hand.
WorkspaceModel::DisplayGeometry selectionGeometry()
{
    WorkspaceModel::DisplayGeometry geometry;
    geometry.rotatedWidth = 400;
    geometry.rotatedHeight = 200;
    geometry.boxWidth = 400;
    geometry.boxHeight = 200;
    return geometry;
}

SemanticSelectionInputs inputsWith(MaskKind kind)
{
    SemanticSelectionInputs inputs;
    inputs.kind = kind;
    // Bounds are fractions of the frame, as x, y, width and height. The selected offset below is
    // an index into this list, so 1 ticks the middle person.
    inputs.instanceBounds = {Rect{0.1, 0.2, 0.2, 0.5}, Rect{0.4, 0.1, 0.2, 0.8}, Rect{0.7, 0.3, 0.2, 0.6}};
    inputs.selectedOffsets = {1};
    // The origin is not zero, so a mapping that forgot to add it would give wrong corners.
    inputs.rect = Rect{100, 50, 400, 200};
    inputs.geometry = selectionGeometry();
    return inputs;
}

TEST(SemanticSelectionScene, ThreePeopleWithTheSecondTickedDrawTwoWhiteAndOneAccentOutline)
{
    const SemanticSelectionScene scene = buildSemanticSelectionScene(inputsWith(MaskKind::person));
    EXPECT_FALSE(scene.catchesClicks);
    ASSERT_EQ(scene.outlines.size(), 3u);
    for (const SemanticOutlineShape& outline : scene.outlines) {
        const bool ticked = outline.offset == 1;
        EXPECT_EQ(outline.lineWidth, ticked ? 3 : 2) << outline.offset;
        EXPECT_EQ(outline.stroke, ticked ? (MaskEditColour{78 / 255.0, 141 / 255.0, 156 / 255.0, 1})
                                         : (MaskEditColour{1, 1, 1, 1}))
            << outline.offset;
        EXPECT_EQ(outline.dashes, (std::array<double, 2>{6, 3}));
        EXPECT_TRUE(outline.shadow);
    }
    // The corners run clockwise from the top left. For bounds 0.1, 0.2, 0.2, 0.5 the left edge is
    // 100 + 0.1 * 400 = 140 and the top 50 + 0.2 * 200 = 90; the width adds 80 and the height 100,
    // giving 220 and 190.
    const std::array<Point, 4> first = scene.outlines[0].corners;
    EXPECT_EQ(first[0], (Point{140, 90}));
    EXPECT_EQ(first[1], (Point{220, 90}));
    EXPECT_EQ(first[2], (Point{220, 190}));
    EXPECT_EQ(first[3], (Point{140, 190}));
    EXPECT_FALSE(scene.marker);
}

TEST(SemanticSelectionScene, OutlinesOnlyForPeopleAndNotOnTheRegionsStep)
{
    SemanticSelectionInputs regions = inputsWith(MaskKind::person);
    regions.onRegionsStep = true;
    EXPECT_TRUE(buildSemanticSelectionScene(regions).outlines.empty());
    const SemanticSelectionScene objects = buildSemanticSelectionScene(inputsWith(MaskKind::object));
    EXPECT_TRUE(objects.catchesClicks);
    EXPECT_TRUE(objects.outlines.empty());
    SemanticSelectionInputs noGeometry = inputsWith(MaskKind::person);
    // Without a geometry no corner can be placed, and the outlines are left out rather than drawn
    // at a guess.
    noGeometry.geometry = std::nullopt;
    EXPECT_TRUE(buildSemanticSelectionScene(noGeometry).outlines.empty()) << "corners that do not map";
}

TEST(SemanticSelectionScene, AStraightenedFrameTurnsTheOutline)
{
    SemanticSelectionInputs inputs = inputsWith(MaskKind::person);
    inputs.geometry->angle = 10;
    inputs.geometry->frame = {0.1, 0.1, 0.8, 0.8};
    const SemanticSelectionScene scene = buildSemanticSelectionScene(inputs);
    ASSERT_EQ(scene.outlines.size(), 3u);
    const std::array<Point, 4>& c = scene.outlines[0].corners;
    // With no rotation the two top corners share a y and the two right corners share an x. More
    // than one point of difference shows a real turn, not rounding.
    EXPECT_GT(std::abs(c[0].y - c[1].y), 1) << "the top edge is no longer level";
    EXPECT_GT(std::abs(c[1].x - c[2].x), 1) << "nor is the right edge upright";
}

TEST(SemanticSelectionScene, TheGuidanceMarkerIsSizedByTheTextSize)
{
    struct Case {
        double textScale;
        double disc;
        double ring;
    };
    // The disc is 20 and the ring 15 times the text scale: 1.15 gives 23 and 17.25.
    const Case cases[] = {{1.15, 23, 17.25}, {1.3, 26, 19.5}, {1.5, 30, 22.5}, {1.75, 35, 26.25}};
    for (const Case& c : cases) {
        SemanticSelectionInputs inputs = inputsWith(MaskKind::object);
        inputs.guidancePoint = Point{0.5, 0.5};
        inputs.textScale = c.textScale;
        const SemanticSelectionScene scene = buildSemanticSelectionScene(inputs);
        ASSERT_TRUE(scene.marker);
        EXPECT_NEAR(scene.marker->discDiameter, c.disc, 1e-9);
        EXPECT_NEAR(scene.marker->ringDiameter, c.ring, 1e-9);
        // The centre does not move with the text size: 100 + 0.5 * 400 = 300 and 50 + 0.5 * 200 =
        // 150.
        EXPECT_EQ(scene.marker->centre, (Point{300, 150}));
    }
}

}  // namespace
}  // namespace quessel
