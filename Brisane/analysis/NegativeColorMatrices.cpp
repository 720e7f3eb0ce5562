/*
 * Supplies the matrices between linear sRGB and linear Display P3, taken from the platform's
 * colour management with built-in numbers as the fallback, and multiplies a colour by such a
 * matrix.
 */
#include "Brisane/analysis/NegativeColorMatrices.h"

#include <cmath>

#include "Brisane/platform/ColorSpace.h"

namespace brisane {

namespace {

// The platform's colour management between the two named spaces; the built-in values when
// it gives anything that is not finite.
std::array<double, 9> conversion(NamedColorSpace from, NamedColorSpace to, const std::array<double, 9>& fallback)
{
    Matrix3 matrix = colorspace::conversionMatrix(from, to);
    // One bad element rejects the whole matrix, so platform and built-in numbers are never mixed.
    for (double element : matrix.m)
        if (!std::isfinite(element))
            return fallback;
    return matrix.m;
}

}  // namespace

const std::array<double, 9>& linearSRGBToNegativeMatrix()
{
    // Worked out at the first call, once even with several threads. Each fallback row sums to
    // about 1, which keeps white at (1, 1, 1).
    static const std::array<double, 9> matrix =
        conversion(NamedColorSpace::linearSRGB, NamedColorSpace::linearDisplayP3,
                   {0.8224621, 0.177538, 0.0, 0.0331941, 0.9668058, 0.0, 0.0170827, 0.0723974, 0.9105199});
    return matrix;
}

const std::array<double, 9>& negativeToLinearSRGBMatrix()
{
    // Results may leave 0 to 1: with the fallback, pure red gives about (1.225, -0.042, -0.020).
    static const std::array<double, 9> matrix =
        conversion(NamedColorSpace::linearDisplayP3, NamedColorSpace::linearSRGB,
                   {1.2249401, -0.2249404, 0.0, -0.0420569, 1.0420571, 0.0, -0.0196376, -0.0786361, 1.0982735});
    return matrix;
}

std::array<double, 3> applyMatrix(const std::array<double, 9>& m, double r, double g, double b)
{
    return {m[0] * r + m[1] * g + m[2] * b, m[3] * r + m[4] * g + m[5] * b, m[6] * r + m[7] * g + m[8] * b};
}

}  // namespace brisane
