/*
 * Checks how a plane affine transform maps points, sizes and rectangles, how transforms are joined
 * and how one is undone. Points take the whole transform, sizes leave out the translation, and
 * rectangles become the upright box around their mapped shape. Results that go through sine or
 * cosine are compared within 1e-12, since a double cannot hold pi exactly, while scales and moves
 * by whole numbers are compared exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "Brisane/platform/AffineTransform.h"

using brisane::AffineTransform;
using brisane::Point;
using brisane::Rect;
using brisane::Size;

namespace {

constexpr double pi = std::numbers::pi;

void expectNear(Point got, Point expected, const char* name)
{
    EXPECT_NEAR(got.x, expected.x, 1e-12) << name;
    EXPECT_NEAR(got.y, expected.y, 1e-12) << name;
}

}  // namespace

TEST(AffineTransform, MapsPoints)
{
    struct Row {
        const char* name;
        AffineTransform t;
        Point in;
        // The general row fixes what the six numbers mean: x becomes a*x + c*y + tx and y becomes
        // b*x + d*y + ty, so (1, 1) maps to (9, 12).
        Point expected;
    } rows[] = {
        {"identity", AffineTransform::identity(), {3, 4}, {3, 4}},
        {"translation", AffineTransform::translation(2, -1), {3, 4}, {5, 3}},
        {"scale", AffineTransform::scale(2, 3), {3, 4}, {6, 12}},
        // Counter-clockwise in a y-up plane: the x axis turns onto the y axis.
        {"quarter turn", AffineTransform::rotation(pi / 2), {1, 0}, {0, 1}},
        {"quarter turn of y axis", AffineTransform::rotation(pi / 2), {0, 1}, {-1, 0}},
        {"half turn", AffineTransform::rotation(pi), {1, 2}, {-1, -2}},
        {"eighth turn", AffineTransform::rotation(pi / 4), {1, 0}, {std::sqrt(0.5), std::sqrt(0.5)}},
        {"general", AffineTransform{1, 2, 3, 4, 5, 6}, {1, 1}, {1 + 3 + 5, 2 + 4 + 6}},
    };
    for (const Row& row : rows)
        expectNear(row.t.apply(row.in), row.expected, row.name);
}

TEST(AffineTransform, ConcatenatingAppliesTheFirstTransformFirst)
{
    // Here (1, 1) is doubled to (2, 2) and then moved to (12, 2). In the other order it moves to
    // (11, 1) first and is then doubled to (22, 2).
    AffineTransform scaleThenMove = AffineTransform::scale(2, 2).concatenating(AffineTransform::translation(10, 0));
    AffineTransform moveThenScale = AffineTransform::translation(10, 0).concatenating(AffineTransform::scale(2, 2));
    expectNear(scaleThenMove.apply(Point{1, 1}), {12, 2}, "scale then move");
    expectNear(moveThenScale.apply(Point{1, 1}), {22, 2}, "move then scale");

    // translatedBy / scaledBy / rotatedBy put the new step before the existing transform.
    AffineTransform base = AffineTransform::scale(2, 2);
    // This is the line that shows the order, since the reverse would give (12, 2). The two checks
    // after it come out the same either way, because scales commute with each other and an even
    // scale commutes with a rotation.
    expectNear(base.translatedBy(10, 0).apply(Point{1, 1}), {22, 2}, "translatedBy");
    expectNear(base.scaledBy(3, 1).apply(Point{1, 1}), {6, 2}, "scaledBy");
    expectNear(base.rotatedBy(pi / 2).apply(Point{1, 0}), {0, 2}, "rotatedBy");

    // Two quarter turns make a half turn.
    AffineTransform quarter = AffineTransform::rotation(pi / 2);
    expectNear(quarter.concatenating(quarter).apply(Point{1, 2}), {-1, -2}, "two quarters");
}

TEST(AffineTransform, InverseUndoesTheTransform)
{
    // The general matrix has determinant 1*4 - 2*3 = -2 and the last entry mirrors x, so
    // transforms that flip orientation are covered as well.
    AffineTransform ts[] = {
        AffineTransform::translation(3, -7),
        AffineTransform::scale(0.5, 4),
        AffineTransform::rotation(0.3),
        AffineTransform{1, 2, 3, 4, 5, 6},
        AffineTransform::rotation(1.1).concatenating(AffineTransform::translation(2, 3)).concatenating(
            AffineTransform::scale(-1, 2)),
    };
    for (const AffineTransform& t : ts) {
        // inverted() hands back a transform that has no inverse unchanged, so the checks below
        // mean something only after this holds.
        ASSERT_TRUE(t.isInvertible());
        Point p{1.25, -3.5};
        expectNear(t.inverted().apply(t.apply(p)), p, "inverse after");
        expectNear(t.apply(t.inverted().apply(p)), p, "inverse before");
        AffineTransform both = t.concatenating(t.inverted());
        EXPECT_NEAR(both.a, 1, 1e-12);
        EXPECT_NEAR(both.b, 0, 1e-12);
        EXPECT_NEAR(both.c, 0, 1e-12);
        EXPECT_NEAR(both.d, 1, 1e-12);
        EXPECT_NEAR(both.tx, 0, 1e-12);
        EXPECT_NEAR(both.ty, 0, 1e-12);
    }
    // A zero x scale flattens the plane to a line, and no inverse exists. Since inverted() reports
    // no error for it, a caller has to ask isInvertible() first.
    AffineTransform singular = AffineTransform::scale(0, 1);
    EXPECT_FALSE(singular.isInvertible());
    EXPECT_EQ(singular.inverted(), singular);
}

TEST(AffineTransform, SizesIgnoreTheTranslation)
{
    AffineTransform t = AffineTransform::scale(2, 3).concatenating(AffineTransform::translation(100, 100));
    // A point at (1, 2) would land on (102, 106); the size keeps only the scaling.
    EXPECT_EQ(t.apply(Size{1, 2}), (Size{2, 6}));
    Size turned = AffineTransform::rotation(pi / 2).apply(Size{4, 1});
    // A size turns like a vector and keeps its sign, so the width becomes -1 here. Only rectangles
    // are brought back to positive extents.
    EXPECT_NEAR(turned.width, -1, 1e-12);
    EXPECT_NEAR(turned.height, 4, 1e-12);
}

TEST(AffineTransform, RectanglesMapToTheirBoundingBox)
{
    Rect r{0, 0, 4, 2};
    Rect moved = AffineTransform::translation(1, 1).apply(r);
    EXPECT_EQ(moved, (Rect{1, 1, 4, 2}));

    // The x range 0 to 4 maps to 0 to -4, so the origin moves to the new smallest x and the width
    // stays positive.
    Rect flipped = AffineTransform::scale(-1, 1).apply(r);
    EXPECT_EQ(flipped, (Rect{-4, 0, 4, 2}));

    // The corner (4, 0) goes to (0, 4) and (0, 2) goes to (-2, 0), which gives a box that starts
    // at (-2, 0), 2 wide and 4 high.
    Rect turned = AffineTransform::rotation(pi / 2).apply(r);
    EXPECT_NEAR(turned.x, -2, 1e-12);
    EXPECT_NEAR(turned.y, 0, 1e-12);
    EXPECT_NEAR(turned.width, 2, 1e-12);
    EXPECT_NEAR(turned.height, 4, 1e-12);

    // A square turned by 45 degrees: the box grows by sqrt(2).
    Rect diamond = AffineTransform::rotation(pi / 4).apply(Rect{-1, -1, 2, 2});
    EXPECT_NEAR(diamond.width, 2 * std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(diamond.midX(), 0, 1e-12);

    // A rectangle with negative extents is read by the area it covers: 2 to 4 on each axis,
    // doubled to 4 to 8.
    EXPECT_EQ(AffineTransform::scale(2, 2).apply(Rect{4, 4, -2, -2}), (Rect{4, 4, 4, 4}));
    EXPECT_TRUE(AffineTransform::scale(2, 2).apply(Rect::null()).isNull());
}
