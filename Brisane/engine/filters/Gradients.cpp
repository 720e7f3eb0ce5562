#include "Brisane/engine/filters/Gradients.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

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

// A gradient along one axis of the image (a sky's is vertical): every pixel of a row, or of a
// column, has the same colour, so it is computed once per row, or once per column of a band,
// and copied. The copies have the same bits as the pixels computed one by one: with dx = 0 the
// x term is ±0, which changes no sum but a zero one, and a zero t of either sign gives the same
// smoothstep (+0); so with dy = 0.
template <class Function>
class AxisGradientNode final : public PointNode {
public:
    AxisGradientNode(bool alongY, Function function)
        : PointNode({}, PixelRect::infinite()), alongY_(alongY), function_(std::move(function))
    {
    }

    void run(std::span<const ConstBand>, const Band& out) const override
    {
        const PixelRect& r = out.region;
        if (alongY_) {
            for (int y = r.y; y < r.maxY(); ++y) {
                const Rgba p = function_(r.x + 0.5, y + 0.5);
                float* o = out.row(y);
                for (int i = 0; i < r.width; ++i)
                    pointstage::store(o + 4 * i, p);
            }
            return;
        }
        float* first = out.row(r.y);
        for (int i = 0; i < r.width; ++i)
            pointstage::store(first + 4 * i, function_(r.x + i + 0.5, r.y + 0.5));
        for (int y = r.y + 1; y < r.maxY(); ++y)
            std::memcpy(out.row(y), first, sizeof(float) * 4 * std::size_t(r.width));
    }

private:
    bool alongY_;
    Function function_;
};

}  // namespace

RenderImage smoothLinearGradient(double x0, double y0, double x1, double y1, Rgba color0, Rgba color1)
{
    const double dx = x1 - x0, dy = y1 - y0;
    const double length2 = dx * dx + dy * dy;
    auto gradient = [=](double x, double y) {
        double t = length2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / length2 : 1.0;
        t = !(t >= 0) ? 0.0 : std::min(t, 1.0);
        return mix(color0, color1, float(t * t * (3 - 2 * t)));
    };
    const bool finite = std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
    if (finite && (dx == 0 || dy == 0))
        return RenderImage(std::make_shared<AxisGradientNode<decltype(gradient)>>(dx == 0, gradient));
    return generatePixels(PixelRect::infinite(), gradient);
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
