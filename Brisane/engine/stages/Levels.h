#pragma once

#include <optional>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

// The levels of the frame and of a local layer: black and white points, then the midpoint.

// Black and white points: with range = whitePoint − blackPoint (a range of 0.01 or less, or
// an inverted one, counts as 0.01), each straight colour channel c becomes
// (c − blackPoint) / range, then every component is clamped to 0…1. The input itself when
// blackPoint is 0 and whitePoint 1.
RenderImage applyBlackAndWhitePoints(const RenderImage& image, double blackPoint, double whitePoint);

// The power the midpoint step raises each channel to, 1 / midpoint, or nothing when the step
// is left out: a midpoint of exactly 1, of 0 or below, or not finite (a stored or pasted
// recipe may hold any number; 0 would divide by zero). The power is kept to at most 4 (a
// midpoint below 0.25, the slider spans 0.5…2): the step keeps highlights up to 1e9, and a
// larger power would take them past the largest float, to infinity.
std::optional<double> midpointPower(double midpoint);

// Midpoint: negative values removed, highlights above 1 kept (each colour channel clamped to
// 0…1e9, alpha to 0…1), then each channel raised to midpointPower. The input itself when the
// step is left out.
RenderImage applyMidpoint(const RenderImage& image, double midpoint);

}  // namespace brisane
