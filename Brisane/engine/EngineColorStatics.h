#pragma once

#include <array>

#include "Brisane/platform/ColorSpace.h"

namespace brisane {

// A 3 × 3 matrix converting linear colour values from one named space to another, row-major
// (output i = Σ_j M[i][j] · input j), found the way the platform would: the three pixels
// (0.5, 0, 0, 1), (0, 0.5, 0, 1), (0, 0, 0.5, 1) of the source space are colour-matched into
// the destination space by the engine and doubled; pixel j gives column j. Any non-finite entry
// gives the fallback values instead.
std::array<double, 9> colorSpaceConversionMatrix(NamedColorSpace from, NamedColorSpace to,
                                                 const std::array<double, 9>& fallback);

// Extended linear sRGB → extended linear Display P3, computed once; fallback rows
// (0.8224621, 0.177538, 0), (0.0331941, 0.9668058, 0), (0.0170827, 0.0723974, 0.9105199).
const std::array<double, 9>& linearSRGBToDisplayP3();
// The reverse, computed once; fallback rows (1.2249401, −0.2249404, 0),
// (−0.0420569, 1.0420571, 0), (−0.0196376, −0.0786361, 1.0982735).
const std::array<double, 9>& displayP3ToLinearSRGB();

// Luminance weights of red, green and blue in the working space of the negative:
// w_j = 0.2126 M[0][j] + 0.7152 M[1][j] + 0.0722 M[2][j] with M = linearSRGBToDisplayP3.
std::array<double, 3> negativeLuminanceWeights();
// The same, computed once and kept for the life of the process.
const std::array<double, 3>& workingLuminanceWeights();

}  // namespace brisane
