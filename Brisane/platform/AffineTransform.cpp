/*
 * Builds, composes, inverts and applies 2-D affine transforms. The translate, scale and rotate
 * helpers reduce to `concatenating`, and rectangles go corner by corner through the point
 * overload. Each method returns a new value and leaves its operands unchanged.
 */
#include "Brisane/platform/AffineTransform.h"

#include <algorithm>
#include <cmath>

namespace brisane {

AffineTransform AffineTransform::rotation(double radians)
{
    double s = std::sin(radians);
    double c = std::cos(radians);
    return {c, s, -s, c, 0, 0};
}

AffineTransform AffineTransform::concatenating(const AffineTransform& n) const
{
    // Row vector p · M1 · M2.
    return {a * n.a + b * n.c,
            a * n.b + b * n.d,
            c * n.a + d * n.c,
            c * n.b + d * n.d,
            tx * n.a + ty * n.c + n.tx,
            tx * n.b + ty * n.d + n.ty};
}

AffineTransform AffineTransform::translatedBy(double dx, double dy) const
{
    // The new step is the left operand, so it acts first: scale(2, 2).translatedBy(1, 0) takes x =
    // 0 to 1, then to 2.
    return translation(dx, dy).concatenating(*this);
}

AffineTransform AffineTransform::scaledBy(double sx, double sy) const
{
    return scale(sx, sy).concatenating(*this);
}

AffineTransform AffineTransform::rotatedBy(double radians) const
{
    return rotation(radians).concatenating(*this);
}

bool AffineTransform::isInvertible() const
{
    double det = determinant();
    // NaN compares unequal to 0, so the finite test is what rejects it.
    return det != 0 && std::isfinite(det);
}

AffineTransform AffineTransform::inverted() const
{
    if (!isInvertible())
        return *this;
    double det = determinant();
    double ia = d / det;
    double ib = -b / det;
    double ic = -c / det;
    double id = a / det;
    // The translation is undone through the inverted matrix: x' = 2x + 6 gives ia = 0.5 and tx =
    // -3.
    return {ia, ib, ic, id, -(tx * ia + ty * ic), -(tx * ib + ty * id)};
}

Point AffineTransform::apply(Point p) const
{
    return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty};
}

Size AffineTransform::apply(Size s) const
{
    return {a * s.width + c * s.height, b * s.width + d * s.height};
}

Rect AffineTransform::apply(const Rect& rect) const
{
    if (rect.isNull())
        return Rect::null();
    Rect r = rect.standardized();
    // Under rotation or shear any corner can be an extreme: a quarter turn takes a 2 by 1
    // rectangle at the origin to about {-1, 0, 1, 2}.
    Point corners[4] = {apply(Point{r.x, r.y}), apply(Point{r.x + r.width, r.y}),
                        apply(Point{r.x, r.y + r.height}), apply(Point{r.x + r.width, r.y + r.height})};
    double x0 = corners[0].x, x1 = corners[0].x, y0 = corners[0].y, y1 = corners[0].y;
    for (const Point& p : corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace brisane
