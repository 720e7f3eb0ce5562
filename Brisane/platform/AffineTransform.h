#pragma once

#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Size.h"

namespace brisane {

// A 2-D affine transform in the row-vector convention of desktop graphics:
//   x' = a·x + c·y + tx,   y' = b·x + d·y + ty.
// `rotation(angle)` turns counter-clockwise for a positive angle in radians when y points up
// (clockwise as seen on a y-down screen). `t1.concatenating(t2)` applies t1 first, then t2.
struct AffineTransform {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double tx = 0;
    double ty = 0;

    static AffineTransform identity() { return {}; }
    static AffineTransform translation(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static AffineTransform scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    static AffineTransform rotation(double radians);

    bool isIdentity() const { return *this == identity(); }

    // This transform followed by `next`.
    AffineTransform concatenating(const AffineTransform& next) const;
    // A translation, scale or rotation applied before this transform.
    AffineTransform translatedBy(double dx, double dy) const;
    AffineTransform scaledBy(double sx, double sy) const;
    AffineTransform rotatedBy(double radians) const;

    double determinant() const { return a * d - b * c; }
    bool isInvertible() const;
    // The inverse; a transform that cannot be inverted (zero or non-finite determinant) is
    // returned unchanged, so check `isInvertible` where that matters.
    AffineTransform inverted() const;

    Point apply(Point point) const;
    // Sizes are vectors: the translation does not apply and the result may be negative.
    Size apply(Size size) const;
    // The axis-aligned bounding box of the transformed (standardised) rectangle; null stays null.
    Rect apply(const Rect& rect) const;

    friend bool operator==(const AffineTransform&, const AffineTransform&) = default;
};

}  // namespace brisane
