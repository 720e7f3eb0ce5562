#pragma once

#include <cmath>
#include <numbers>

namespace brisane::stageformula {

// The colour formulas the conversion stages sample their curves and cubes with, in double
// precision. Inputs are lattice or sample positions in 0…1, so the curves are not extended to
// negative values beyond their linear toe.

// Rec. 709 luma.
inline double luma(double r, double g, double b)
{
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

// sRGB encoding: 12.92 x up to 0.0031308, else 1.055 x^(1/2.4) − 0.055.
inline double srgbEncode(double x)
{
    return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}

// sRGB decoding: v / 12.92 up to 0.04045, else ((v + 0.055) / 1.055)^2.4.
inline double srgbDecode(double v)
{
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// Decoding of a value kept to 0…1: at or below 0 (and NaN, which only a degenerate input can
// make) gives 0, above 1 gives 1.
inline double clampedDecode(double v)
{
    if (!(v > 0))
        return 0;
    if (v > 1)
        return 1;
    return srgbDecode(v);
}

// v kept to 0…1; NaN counts as 0 so that no table entry is ever NaN.
inline double clamp01(double v)
{
    return !(v > 0) ? 0.0 : (v > 1 ? 1.0 : v);
}

// Raised-cosine band of distance d: (1 + cos(π d)) / 2 below 1, else 0.
inline double raisedCosineBand(double d)
{
    return d < 1 ? (1 + std::cos(std::numbers::pi * d)) / 2 : 0.0;
}

}  // namespace brisane::stageformula
