/*
 * Computes rectangle geometry on plain doubles without changing the object: queries return new
 * values. Most methods first turn null away, then bring the operands through standardized(), so
 * the arithmetic after that can take x and y as the minimum edges. The null result of one
 * operation can be fed to the next, as intersects does with intersection.
 */
#include "Brisane/platform/Rect.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brisane {

namespace {
constexpr double infinity = std::numeric_limits<double>::infinity();

bool hasNaN(const Rect& r)
{
    return std::isnan(r.x) || std::isnan(r.y) || std::isnan(r.width) || std::isnan(r.height);
}
}  // namespace

Rect Rect::null()
{
    return {infinity, infinity, 0, 0};
}

bool Rect::isNull() const
{
    // One coordinate at +infinity is enough; -infinity does not count as null.
    return x == infinity || y == infinity;
}

bool Rect::isEmpty() const
{
    // A negative width or height is not empty, as it still spans an area once standardised.
    return isNull() || width == 0 || height == 0 || std::isnan(width) || std::isnan(height);
}

Rect Rect::standardized() const
{
    if (isNull())
        return null();
    Rect r = *this;
    // An x of 10 with width -4 becomes x 6 with width 4, covering the same span.
    if (r.width < 0) {
        r.x += r.width;
        r.width = -r.width;
    }
    if (r.height < 0) {
        r.y += r.height;
        r.height = -r.height;
    }
    return r;
}

double Rect::minX() const { return standardized().x; }
double Rect::minY() const { return standardized().y; }
double Rect::maxX() const
{
    Rect r = standardized();
    return r.x + r.width;
}
double Rect::maxY() const
{
    Rect r = standardized();
    return r.y + r.height;
}
double Rect::midX() const
{
    Rect r = standardized();
    return r.x + r.width * 0.5;
}
double Rect::midY() const
{
    Rect r = standardized();
    return r.y + r.height * 0.5;
}

Rect Rect::integral() const
{
    if (isNull())
        return null();
    Rect r = standardized();
    double x0 = std::floor(r.x);
    double y0 = std::floor(r.y);
    // The far edge is rounded, not the width: x 0.5 with width 1.2 ends at 1.7, so the result runs
    // from 0 to 2.
    double x1 = std::ceil(r.x + r.width);
    double y1 = std::ceil(r.y + r.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::intersection(const Rect& other) const
{
    // NaN is turned away first because std::max and std::min give different answers depending on
    // which argument holds it.
    if (isNull() || other.isNull() || hasNaN(*this) || hasNaN(other))
        return null();
    Rect a = standardized();
    Rect b = other.standardized();
    double x0 = std::max(a.x, b.x);
    double y0 = std::max(a.y, b.y);
    double x1 = std::min(a.x + a.width, b.x + b.width);
    double y1 = std::min(a.y + a.height, b.y + b.height);
    if (x1 < x0 || y1 < y0)
        return null();
    // Where one rectangle spans the other along an axis, keep the inner one's own extent: a
    // rectangle inside another comes back exactly as it was, without the rounding of x1 - x0.
    auto extent = [](double lo, double hi, double aLo, double aSize, double bLo, double bSize) {
        // With x 0.1 and width 0.2, hi - lo would give 0.20000000000000004 instead of 0.2.
        if (lo == aLo && hi == aLo + aSize)
            return aSize;
        if (lo == bLo && hi == bLo + bSize)
            return bSize;
        return hi - lo;
    };
    return {x0, y0, extent(x0, x1, a.x, a.width, b.x, b.width), extent(y0, y1, a.y, a.height, b.y, b.height)};
}

bool Rect::intersects(const Rect& other) const
{
    // Rectangles that only touch share a zero-width or zero-height part, so they do not intersect
    // here.
    return !intersection(other).isEmpty();
}

Rect Rect::unionWith(const Rect& other) const
{
    // Only null is skipped: an empty rectangle at (10, 10) still stretches a 5 by 5 one at the
    // origin to 10 by 10.
    if (isNull())
        return other.standardized();
    if (other.isNull())
        return standardized();
    Rect a = standardized();
    Rect b = other.standardized();
    double x0 = std::min(a.x, b.x);
    double y0 = std::min(a.y, b.y);
    double x1 = std::max(a.x + a.width, b.x + b.width);
    double y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

Rect Rect::insetBy(double dx, double dy) const
{
    if (isNull())
        return null();
    Rect r = standardized();
    r.x += dx;
    r.y += dy;
    r.width -= 2 * dx;
    r.height -= 2 * dy;
    // A width of 4 inset by 2 stays as a zero-width rectangle; inset by 3 it gives null.
    if (r.width < 0 || r.height < 0)
        return null();
    return r;
}

Rect Rect::offsetBy(double dx, double dy) const
{
    if (isNull())
        return null();
    Rect r = standardized();
    r.x += dx;
    r.y += dy;
    return r;
}

bool Rect::contains(Point point) const
{
    if (isNull())
        return false;
    Rect r = standardized();
    return point.x >= r.x && point.x < r.x + r.width && point.y >= r.y && point.y < r.y + r.height;
}

bool Rect::contains(const Rect& other) const
{
    // Without this check two null rectangles would contain each other, since infinity >= infinity
    // holds.
    if (isNull() || other.isNull())
        return false;
    Rect a = standardized();
    Rect b = other.standardized();
    return b.x >= a.x && b.y >= a.y && b.x + b.width <= a.x + a.width && b.y + b.height <= a.y + a.height;
}

}  // namespace brisane
