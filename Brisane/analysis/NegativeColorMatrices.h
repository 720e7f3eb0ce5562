#pragma once

#include <array>

namespace brisane {

// The matrices between extended linear sRGB and the negative's linear colour space (linear
// Display P3), row-major on column vectors, each made once per process on first use.
const std::array<double, 9>& linearSRGBToNegativeMatrix();
const std::array<double, 9>& negativeToLinearSRGBMatrix();

// M · (r, g, b).
std::array<double, 3> applyMatrix(const std::array<double, 9>& m, double r, double g, double b);

}  // namespace brisane
