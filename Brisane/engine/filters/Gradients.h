#pragma once

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/engine/pipeline/Rgba.h"
#include "Brisane/platform/AffineTransform.h"

namespace brisane {

// Generators of the infinite plane, evaluated at pixel centres (x + 0.5, y + 0.5) in image
// coordinates (y up). Colours are premultiplied working values, mixed linearly.
//
// Smooth linear gradient: t = ((p − p0) · (p1 − p0)) / |p1 − p0|², clamped to 0…1, eased with
// smoothstep s = t² (3 − 2 t); colour = color0 + (color1 − color0) s. Coincident points give
// color1 everywhere (t counts as 1).
RenderImage smoothLinearGradient(double x0, double y0, double x1, double y1, Rgba color0, Rgba color1);

// Radial gradient: d = distance from the centre; t = (d − radius0) / (radius1 − radius0),
// clamped to 0…1; colour = color0 + (color1 − color0) t. Equal radii make a hard edge: color0
// inside the radius, color1 from it outward.
RenderImage radialGradient(double centerX, double centerY, double radius0, double radius1, Rgba color0, Rgba color1);

// The radial gradient about (0, 0) moved by `placement`, as `transformed` would move it, but
// evaluated exactly at every output pixel centre p as the gradient at placement⁻¹(p) instead of
// resampled: it stays a generator (a point stage) and an ellipse keeps a clean profile. A
// placement that cannot be inverted gives color1 everywhere.
RenderImage radialGradient(double radius0, double radius1, Rgba color0, Rgba color1, const AffineTransform& placement);

}  // namespace brisane
