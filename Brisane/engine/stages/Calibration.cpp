#include "Brisane/engine/stages/Calibration.h"

#include <algorithm>
#include <cmath>

#include "Brisane/engine/filters/ColorMatrix.h"
#include "Brisane/engine/stages/ShadowTint.h"
#include "Brisane/engine/stages/StageFormulas.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane {

double calibrationShaping(double v)
{
    if (std::isnan(v))
        return 0;
    v = std::clamp(v, -1.0, 1.0);
    return v * (0.65 * v * v + 0.35);
}

// Each primary P_i starts as the unit vector; its hue h = σ(H / 100) moves |h| / 2 of it to a
// neighbour (i + 1 for h > 0: red to green, green to blue, blue to red; i + 2 otherwise); its
// saturation t = max(1 + σ(S / 100), 0) scales it away from (t > 1) or towards (t < 1) its own
// luma. Row r of the matrix is (P_red[r], P_green[r], P_blue[r]), divided by its sum when that
// exceeds 0.05, so that a neutral grey stays neutral; a smaller sum is left as it is rather than
// amplified.
std::array<std::array<double, 3>, 3> calibrationMatrix(const CalibrationAmounts& amounts)
{
    const double hue[3] = {amounts.redHue, amounts.greenHue, amounts.blueHue};
    const double saturation[3] = {amounts.redSat, amounts.greenSat, amounts.blueSat};
    double primaries[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i) {
        double* p = primaries[i];
        const double h = calibrationShaping(hue[i] / 100);
        const double d = std::fabs(h) / 2;
        p[i] = 1 - d;
        p[h > 0 ? (i + 1) % 3 : (i + 2) % 3] = d;
        const double y = stageformula::luma(p[0], p[1], p[2]);
        const double t = std::max(1 + calibrationShaping(saturation[i] / 100), 0.0);
        for (int c = 0; c < 3; ++c)
            p[c] = y + (p[c] - y) * t;
    }
    std::array<std::array<double, 3>, 3> rows{};
    for (int r = 0; r < 3; ++r) {
        double sum = 0;
        for (int j = 0; j < 3; ++j) {
            rows[std::size_t(r)][std::size_t(j)] = primaries[j][r];
            sum += primaries[j][r];
        }
        if (sum > 0.05)
            for (double& v : rows[std::size_t(r)])
                v /= sum;
    }
    return rows;
}

RenderImage applyCalibration(const RenderImage& image, const CalibrationAmounts& amounts)
{
    RenderImage result = image;
    if (!amounts.primariesAreNeutral()) {
        auto rows = calibrationMatrix(amounts);
        auto row = [&](int r) {
            return std::array<float, 4>{float(rows[std::size_t(r)][0]), float(rows[std::size_t(r)][1]),
                                        float(rows[std::size_t(r)][2]), 0.0f};
        };
        ColorMatrix m;
        m.red = row(0);
        m.green = row(1);
        m.blue = row(2);
        result = colorMatrix(result, m);
    }
    // A NaN tint is no tint (it is not 0, but it has no direction).
    if (amounts.shadowTint != 0 && !std::isnan(amounts.shadowTint))
        result = applyShadowTint(result, calibrationShaping(amounts.shadowTint / 100));
    return result;
}

CalibrationAmounts CalibrationAmounts::of(const NegativeConversionRecipe& recipe)
{
    return {recipe.calibRedHue,   recipe.calibRedSat,  recipe.calibGreenHue,  recipe.calibGreenSat,
            recipe.calibBlueHue,  recipe.calibBlueSat, recipe.calibShadowTint};
}

RenderImage applyCalibration(const RenderImage& image, const NegativeConversionRecipe& recipe)
{
    return applyCalibration(image, CalibrationAmounts::of(recipe));
}

}  // namespace brisane
