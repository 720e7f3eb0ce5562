#pragma once

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Size.h"

namespace brisane {

// A rectangle of 64-bit floats with the usual desktop-graphics semantics:
// - the stored origin and size are kept as given (a negative width or height is allowed);
//   every query (minX … maxY, containment, intersection, union, inset, integral) works on the
//   standardised rectangle, whose width and height are flipped to be non-negative;
// - the null rectangle (origin at +infinity, zero size) stands for "no rectangle": it is what
//   the intersection of two rectangles that do not meet gives, and it counts as empty;
// - `==` compares the four stored numbers.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    static Rect null();
    static Rect fromOriginAndSize(Point origin, Size size) { return {origin.x, origin.y, size.width, size.height}; }

    Point origin() const { return {x, y}; }
    Size size() const { return {width, height}; }

    bool isNull() const;
    // Null, or zero (or NaN) width or height.
    bool isEmpty() const;

    // Width and height made non-negative by moving the origin; the null rectangle stays null.
    Rect standardized() const;

    double minX() const;
    double midX() const;
    double maxX() const;
    double minY() const;
    double midY() const;
    double maxY() const;

    // The smallest rectangle with whole-number edges containing this one (minimum edges
    // rounded down, maximum edges rounded up). The null rectangle stays null.
    Rect integral() const;
    // The common part; the null rectangle when the two do not meet (touching edges meet and
    // give a rectangle of zero width or height). Null or NaN with anything is null.
    Rect intersection(const Rect& other) const;
    bool intersects(const Rect& other) const;
    // The smallest rectangle containing both; a null rectangle is ignored.
    Rect unionWith(const Rect& other) const;
    // Moves each edge inward by dx (left and right) and dy (top and bottom); negative values
    // grow it. Null when the resulting width or height would be negative.
    Rect insetBy(double dx, double dy) const;
    // The standardised rectangle moved by (dx, dy); the null rectangle stays null.
    Rect offsetBy(double dx, double dy) const;

    // Half-open: the minimum edges belong to the rectangle, the maximum edges do not.
    bool contains(Point point) const;
    // True when `other` lies entirely inside (edges may coincide). Never true for null rectangles.
    bool contains(const Rect& other) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace brisane
