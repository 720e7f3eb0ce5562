#pragma once

// The geometry of the ellipse handles on the image: the radius a drag point gives along the
// ellipse's rotated axes, and its rotation folded into -90…90. Pure functions over normalised
// source coordinates; `aspect` is the source's width divided by its height.

namespace brisane {
struct MaskComponent;
}  // namespace brisane

namespace quessel {

// The radii the ellipse handles keep to: never 0, never wider than the image.
inline constexpr double minimumRadialRadius = 0.01;
inline constexpr double maximumRadialRadius = 1.0;

// The x radius (along the rotated x axis) that puts the handle on (x, y), within 0.01…1.
double resizeRadialRadiusX(const brisane::MaskComponent& component, double x, double y, double aspect);
// The y radius (along the rotated y axis) that puts the handle on (x, y), within 0.01…1.
double resizeRadialRadiusY(const brisane::MaskComponent& component, double x, double y, double aspect);
// Turns the ellipse by `degrees`: its stored angle folded into -90…90 first (an ellipse turned by
// 180° is the same ellipse), then the turn added and the result kept within -90…90.
void rotateRadialAngle(brisane::MaskComponent& component, double degrees);

}  // namespace quessel
