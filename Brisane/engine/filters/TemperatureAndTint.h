#pragma once

#include <array>
#include <optional>

#include "Brisane/engine/pipeline/RenderImage.h"
#include "Brisane/platform/ColorSpace.h"

namespace brisane {

// A white given as a correlated colour temperature (kelvin) and a tint (green–magenta offset).
struct WhitePoint {
    double temperature = 6500;
    double tint = 0;

    friend bool operator==(const WhitePoint&, const WhitePoint&) = default;
};

// Temperature and tint, defined for this engine (the platform documents the parameters, not
// the maths). One function serves the render stage and the white-balance solver.
//
// A white (T, tint) has the chromaticity of the Planckian locus at T in CIE 1960 (u, v)
// (Krystek's rational approximation, T clamped to 1000…15000 K), moved by tint / 3000 along the
// locus normal; positive tint moves towards green (larger v), negative towards magenta.
// The filter adapts colours from the `neutral` white to the `target` white with a Bradford
// von Kries transform in XYZ (both whites at Y = 1), expressed as a 3 × 3 matrix on linear sRGB:
//   M = XYZ→sRGB · B⁻¹ · diag(ρ_target / ρ_neutral) · B · sRGB→XYZ
// so a colour that was neutral under `neutral` takes on the `target` white. Equal whites give
// exactly the identity. The chain passes neutral (6500, 0) and target (6500 − 25 × temperature,
// −1.5 × tint): a positive temperature lowers the target's kelvin and warms the image; a positive
// tint gives a target on the magenta side. Non-finite whites give the identity.
Matrix3 temperatureAndTintMatrix(const WhitePoint& neutral, const WhitePoint& target);

// The chain's mapping of the temperature and tint sliders to the target white.
WhitePoint temperatureAndTintTarget(double temperature, double tint);

// One linear sRGB colour through the filter (the same matrix the render stage applies).
std::array<double, 3> applyTemperatureAndTintMatrix(const Matrix3& matrix, const std::array<double, 3>& rgb);

// The render stage: straight linear colour multiplied by the matrix; alpha kept.
RenderImage temperatureAndTint(const RenderImage& input, const WhitePoint& neutral, const WhitePoint& target);

}  // namespace brisane
