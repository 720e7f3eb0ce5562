/*
 * Pins down the geometry of a rectangle whose width and height may be negative, mostly through
 * tables of inputs and exact expected results. Two conventions run through the tests: a negative
 * size covers the same area as its standardised form, and a null rectangle, which is not the same
 * as an empty one, stands for "no rectangle". Intersection and inset give null when nothing is
 * left, while standardising, rounding outward and offsetting pass null through.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Brisane/platform/Rect.h"

using brisane::Point;
using brisane::Rect;
using brisane::Size;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Text for failure messages only: std::to_string prints six decimals, so rectangles that differ by
// less look alike here.
std::string show(const Rect& r)
{
    return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + ", " +
           std::to_string(r.height) + ")";
}

}  // namespace

TEST(Rect, NullRectangleHasInfiniteOriginAndZeroSize)
{
    Rect n = Rect::null();
    EXPECT_EQ(n.x, inf);
    EXPECT_EQ(n.y, inf);
    EXPECT_EQ(n.width, 0);
    EXPECT_EQ(n.height, 0);
    EXPECT_TRUE(n.isNull());
    EXPECT_TRUE(n.isEmpty());
    // Null is told by its origin, not its size: a zero rectangle at (0, 0) is empty without being
    // null.
    EXPECT_FALSE((Rect{0, 0, 0, 0}).isNull());
    EXPECT_TRUE((Rect{0, 0, 0, 0}).isEmpty());
    EXPECT_TRUE((Rect{0, 0, 5, 0}).isEmpty());
    EXPECT_TRUE((Rect{0, 0, notANumber, 1}).isEmpty());
    // Negative sizes are not empty: this one covers the unit square from (-1, -1) to (0, 0).
    EXPECT_FALSE((Rect{0, 0, -1, -1}).isEmpty());
}

TEST(Rect, StandardisingFlipsNegativeSizes)
{
    struct Row {
        const char* name;
        Rect in;
        Rect expected;
    } rows[] = {
        {"positive unchanged", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"negative width", {5, 2, -3, 4}, {2, 2, 3, 4}},
        {"negative height", {1, 6, 3, -4}, {1, 2, 3, 4}},
        {"both negative", {5, 6, -3, -4}, {2, 2, 3, 4}},
        {"null stays null", Rect::null(), Rect::null()},
    };
    // A negative size moves the origin to the opposite edge: {5, 2, -3, 4} has x = 5 - 3 = 2 and
    // width 3.
    for (const Row& row : rows)
        EXPECT_EQ(row.in.standardized(), row.expected) << row.name << " gave " << show(row.in.standardized());
}

TEST(Rect, MinMidMaxReadTheStandardisedRectangle)
{
    struct Row {
        const char* name;
        Rect in;
        double minX, midX, maxX, minY, midY, maxY;
    } rows[] = {
        {"plain", {1, 2, 4, 6}, 1, 3, 5, 2, 5, 8},
        {"negative size", {5, 8, -4, -6}, 1, 3, 5, 2, 5, 8},
        {"zero size", {3, 4, 0, 0}, 3, 3, 3, 4, 4, 4},
    };
    // {5, 8, -4, -6} reaches from x = 1 to 5 and from y = 2 to 8, so it must read exactly like {1,
    // 2, 4, 6}.
    for (const Row& row : rows) {
        EXPECT_EQ(row.in.minX(), row.minX) << row.name;
        EXPECT_EQ(row.in.midX(), row.midX) << row.name;
        EXPECT_EQ(row.in.maxX(), row.maxX) << row.name;
        EXPECT_EQ(row.in.minY(), row.minY) << row.name;
        EXPECT_EQ(row.in.midY(), row.midY) << row.name;
        EXPECT_EQ(row.in.maxY(), row.maxY) << row.name;
    }
}

TEST(Rect, IntegralIsTheSmallestWholeNumberRectangleAround)
{
    struct Row {
        const char* name;
        Rect in;
        Rect expected;
    } rows[] = {
        {"already whole", {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"fractional edges", {0.5, 1.2, 2.1, 0.3}, {0, 1, 3, 1}},
        {"edge just past a whole number", {0.9, 0, 1.2, 1}, {0, 0, 3, 1}},
        {"negative origin", {-1.5, -0.25, 1, 1}, {-2, -1, 2, 2}},
        {"negative size standardised first", {3.5, 3.5, -1, -1}, {2, 2, 2, 2}},
        {"zero size at a fraction", {0.5, 0.5, 0, 0}, {0, 0, 1, 1}},
        {"null stays null", Rect::null(), Rect::null()},
    };
    // The edges are rounded, not the size: {0.9, 0, 1.2, 1} ends at x = 2.1, so it reaches from 0
    // to 3 and is 3 wide, where rounding up the width alone would give 2. Null needs care, as
    // infinity minus infinity is NaN and would equal nothing.
    for (const Row& row : rows)
        EXPECT_EQ(row.in.integral(), row.expected) << row.name << " gave " << show(row.in.integral());
}

TEST(Rect, IntersectionGivesTheNullRectangleWhenApart)
{
    struct Row {
        const char* name;
        Rect a, b;
        Rect expected;
    } rows[] = {
        {"overlap", {0, 0, 4, 4}, {2, 1, 4, 4}, {2, 1, 2, 3}},
        {"contained", {0, 0, 10, 10}, {2, 3, 1, 1}, {2, 3, 1, 1}},
        {"apart horizontally", {0, 0, 1, 1}, {2, 0, 1, 1}, Rect::null()},
        {"apart vertically", {0, 0, 1, 1}, {0, 5, 1, 1}, Rect::null()},
        {"touching edges give zero width", {0, 0, 1, 1}, {1, 0, 1, 1}, {1, 0, 0, 1}},
        {"negative sizes are standardised", {4, 4, -4, -4}, {2, 1, 4, 4}, {2, 1, 2, 3}},
        {"null with anything", Rect::null(), {0, 0, 1, 1}, Rect::null()},
        {"anything with null", {0, 0, 1, 1}, Rect::null(), Rect::null()},
        {"NaN edge", {notANumber, 0, 1, 1}, {0, 0, 1, 1}, Rect::null()},
    };
    // The overlap runs from the larger minimum to the smaller maximum: {0, 0, 4, 4} and {2, 1, 4,
    // 4} share x from 2 to 4 and y from 1 to 4, hence {2, 1, 2, 3}.
    for (const Row& row : rows) {
        Rect got = row.a.intersection(row.b);
        EXPECT_EQ(got, row.expected) << row.name << " gave " << show(got);
        EXPECT_EQ(row.b.intersection(row.a), got) << row.name << " (swapped)";
    }
    EXPECT_TRUE((Rect{0, 0, 1, 1}).intersection(Rect{2, 2, 1, 1}).isNull());
    // A rectangle inside another comes back unchanged, to the last bit.
    Rect inner{0.1, 0.7, 0.2, 0.1};
    // Working the width out again from the edges would miss this: in doubles 0.1 + 0.2 - 0.1 is
    // slightly more than 0.2.
    EXPECT_EQ(inner.intersection(Rect{0, 0, 1, 1}), inner);
    EXPECT_EQ((Rect{0, 0, 1, 1}).intersection(inner), inner);
    // Touching rectangles have a zero-width intersection that is not null, yet they do not
    // intersect: that takes a shared area.
    EXPECT_FALSE((Rect{0, 0, 1, 1}).intersects(Rect{1, 0, 1, 1}));
    EXPECT_TRUE((Rect{0, 0, 1, 1}).intersects(Rect{0.5, 0.5, 1, 1}));
}

TEST(Rect, InsetMovesEdgesInwardAndGivesNullWhenInverted)
{
    struct Row {
        const char* name;
        Rect in;
        double dx, dy;
        Rect expected;
    } rows[] = {
        {"inward", {0, 0, 10, 8}, 1, 2, {1, 2, 8, 4}},
        {"outward", {0, 0, 10, 8}, -1, -1, {-1, -1, 12, 10}},
        {"exactly to zero width", {0, 0, 10, 8}, 5, 0, {5, 0, 0, 8}},
        {"past zero width", {0, 0, 10, 8}, 5.5, 0, Rect::null()},
        {"past zero height", {0, 0, 10, 8}, 0, 4.5, Rect::null()},
        {"negative size standardised first", {10, 8, -10, -8}, 1, 2, {1, 2, 8, 4}},
        {"null stays null", Rect::null(), 1, 1, Rect::null()},
    };
    // Each inset is taken from both sides: 1 and 2 turn 10 × 8 into 8 × 4. An inset of 5 leaves a
    // width of 0, which is still a rectangle; 5.5 would leave -1, so the result is null.
    for (const Row& row : rows) {
        Rect got = row.in.insetBy(row.dx, row.dy);
        EXPECT_EQ(got, row.expected) << row.name << " gave " << show(got);
    }
}

TEST(Rect, UnionEnclosesBothAndIgnoresNull)
{
    EXPECT_EQ((Rect{0, 0, 1, 1}).unionWith(Rect{3, 4, 1, 1}), (Rect{0, 0, 4, 5}));
    EXPECT_EQ((Rect{1, 1, -1, -1}).unionWith(Rect{2, 2, 1, 1}), (Rect{0, 0, 3, 3}));
    // Null adds nothing, so the other rectangle comes back, standardised. Taking null's infinite
    // origin as an edge would stretch the union to infinity.
    EXPECT_EQ(Rect::null().unionWith(Rect{2, 3, -1, 1}), (Rect{1, 3, 1, 1}));
    EXPECT_EQ((Rect{2, 3, 1, 1}).unionWith(Rect::null()), (Rect{2, 3, 1, 1}));
    EXPECT_TRUE(Rect::null().unionWith(Rect::null()).isNull());
}

TEST(Rect, OffsetMovesTheStandardisedRectangle)
{
    EXPECT_EQ((Rect{1, 2, 3, 4}).offsetBy(10, -1), (Rect{11, 1, 3, 4}));
    // {4, 6, -3, -4} is {1, 2, 3, 4} once standardised, and only then moved by (1, 1).
    EXPECT_EQ((Rect{4, 6, -3, -4}).offsetBy(1, 1), (Rect{2, 3, 3, 4}));
    EXPECT_TRUE(Rect::null().offsetBy(1, 1).isNull());
}

TEST(Rect, ContainsPointsHalfOpenAndRectanglesInclusive)
{
    Rect r{0, 0, 2, 2};
    struct Row {
        const char* name;
        Point p;
        bool inside;
    } rows[] = {
        {"centre", {1, 1}, true},        {"min corner", {0, 0}, true},   {"max x edge", {2, 1}, false},
        {"max y edge", {1, 2}, false},   {"outside", {-0.1, 1}, false},  {"NaN", {notANumber, 1}, false},
    };
    // A point on a maximum edge is outside, so of two rectangles side by side only one contains a
    // point on their common edge.
    for (const Row& row : rows)
        EXPECT_EQ(r.contains(row.p), row.inside) << row.name;
    EXPECT_TRUE((Rect{2, 2, -2, -2}).contains(Point{0.5, 0.5}));
    // Not even the point at null's own origin is inside it.
    EXPECT_FALSE(Rect::null().contains(Point{inf, inf}));

    // For rectangles the maximum edges count as inside, so `r` contains itself although it does
    // not contain its corner point (2, 2).
    EXPECT_TRUE(r.contains(Rect{0, 0, 2, 2}));
    EXPECT_TRUE(r.contains(Rect{0.5, 0.5, 1, 1}));
    EXPECT_FALSE(r.contains(Rect{1.5, 0.5, 1, 1}));
    EXPECT_FALSE(r.contains(Rect::null()));
    EXPECT_FALSE(Rect::null().contains(r));
}

TEST(Rect, OriginAndSizeRoundTrip)
{
    // The negative width is kept as given: origin and size return the stored values, unlike minX
    // and its kin, which standardise first.
    Rect r = Rect::fromOriginAndSize(Point{1, 2}, Size{-3, 4});
    EXPECT_EQ(r, (Rect{1, 2, -3, 4}));
    EXPECT_EQ(r.origin(), (Point{1, 2}));
    EXPECT_EQ(r.size(), (Size{-3, 4}));
}
