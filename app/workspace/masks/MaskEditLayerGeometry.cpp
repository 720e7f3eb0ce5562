/*
 * Projects a drag point's offset from the centre onto the ellipse's rotated axes to get a radius,
 * and turns the stored angle. Dividing dy by `aspect` puts both offsets in units of the image
 * width, without which the rotation would skew.
 */
#include "app/workspace/masks/MaskEditLayerGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Brisane/model/MaskComponent.h"

namespace quessel {

namespace {

double keptWithinRadiusLimits(double radius)
{
    if (radius <= minimumRadialRadius)
        return minimumRadialRadius;
    return std::min(radius, maximumRadialRadius);
}

double angleRadians(const brisane::MaskComponent& component)
{
    return component.radialAngleDegrees * std::numbers::pi / 180;
}

}  // namespace

double resizeRadialRadiusX(const brisane::MaskComponent& component, double x, double y, double aspect)
{
    const double theta = angleRadians(component);
    const double dx = x - component.centerX;
    const double dy = y - component.centerY;
    return keptWithinRadiusLimits(std::abs(dx * std::cos(theta) + (dy / aspect) * std::sin(theta)));
}

double resizeRadialRadiusY(const brisane::MaskComponent& component, double x, double y, double aspect)
{
    const double theta = angleRadians(component);
    const double dx = x - component.centerX;
    const double dy = y - component.centerY;
    // Multiplying by `aspect` returns to units of the height: at angle 0, aspect 1.5 and dy 0.3,
    // 0.2 becomes 0.3 again.
    return keptWithinRadiusLimits(aspect * std::abs(std::cos(theta) * (dy / aspect) - dx * std::sin(theta)));
}

void rotateRadialAngle(brisane::MaskComponent& component, double degrees)
{
    double angle = std::fmod(component.radialAngleDegrees, 360.0);
    if (angle > 180)
        angle -= 360;
    if (angle < -180)
        angle += 360;
    // A stored 100 becomes -80. Only the stored angle folds: 80 turned by 20 stops at 90.
    if (angle > 90)
        angle -= 180;
    if (angle < -90)
        angle += 180;
    angle += degrees;
    component.radialAngleDegrees = std::clamp(angle, -90.0, 90.0);
}

}  // namespace quessel
