#include "Brisane/engine/filters/Gradients.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/pipeline/PointStage.h"

namespace brisane {

namespace {

Rgba mix(Rgba a, Rgba b, float t)
{
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// t of the radial gradient at distance d from its centre.
double radialPosition(double d, double r0, double r1)
{
    double t;
    if (r1 != r0)
        t = (d - r0) / (r1 - r0);
    else
        t = d < r0 ? 0.0 : 1.0;
    return !(t >= 0) ? 0.0 : std::min(t, 1.0);
}

}  // namespace

RenderImage smoothLinearGradient(double x0, double y0, double x1, double y1, Rgba color0, Rgba color1)
{
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    return generatePixels(PixelRect::infinite(), [=](double x, double y) {
        double t = length2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / length2 : 1.0;
        t = !(t >= 0) ? 0.0 : std::min(t, 1.0);
        return mix(color0, color1, float(t * t * (3 - 2 * t)));
    });
}

RenderImage radialGradient(double cx, double cy, double r0, double r1, Rgba color0, Rgba color1)
{
    return generatePixels(PixelRect::infinite(), [=](double x, double y) {
        return mix(color0, color1, float(radialPosition(std::hypot(x - cx, y - cy), r0, r1)));
    });
}

RenderImage radialGradient(double r0, double r1, Rgba color0, Rgba color1, const AffineTransform& placement)
{
    if (!placement.isInvertible())
        return generatePixels(PixelRect::infinite(), [=](double, double) { return color1; });
    const AffineTransform inverse = placement.inverted();
    return generatePixels(PixelRect::infinite(), [=](double x, double y) {
        const Point q = inverse.apply(Point{x, y});
        return mix(color0, color1, float(radialPosition(std::hypot(q.x, q.y), r0, r1)));
    });
}

}  // namespace brisane
