#pragma once

#include <array>

namespace brisane {

// M · (r, g, b) for a row-major 3 × 3 matrix such as the engine's colour statics
// (linearSRGBToDisplayP3, displayP3ToLinearSRGB).
inline std::array<double, 3> applyMatrix(const std::array<double, 9>& m, double r, double g, double b)
{
    return {m[0] * r + m[1] * g + m[2] * b, m[3] * r + m[4] * g + m[5] * b, m[6] * r + m[7] * g + m[8] * b};
}

}  // namespace brisane
