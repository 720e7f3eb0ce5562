#pragma once

#include <array>

#include "Brisane/engine/pipeline/RenderImage.h"

namespace brisane {

struct NegativeConversionRecipe;

// The recipe's calibration sliders, −100…100.
struct CalibrationAmounts {
    double redHue = 0;
    double redSat = 0;
    double greenHue = 0;
    double greenSat = 0;
    double blueHue = 0;
    double blueSat = 0;
    double shadowTint = 0;

    // The recipe's seven calibration values.
    static CalibrationAmounts of(const NegativeConversionRecipe& recipe);

    // The six hue and saturation values all exactly 0: no primaries matrix.
    bool primariesAreNeutral() const
    {
        return redHue == 0 && redSat == 0 && greenHue == 0 && greenSat == 0 && blueHue == 0 && blueSat == 0;
    }

    friend bool operator==(const CalibrationAmounts&, const CalibrationAmounts&) = default;
};

// Calibration: a 3 × 3 primaries matrix in the working colour space from the hue and
// saturation sliders (left out when all six are 0), then the shadow tint (left out when
// `shadowTint` is 0). The input itself when everything is neutral.
RenderImage applyCalibration(const RenderImage& image, const CalibrationAmounts& amounts);
RenderImage applyCalibration(const RenderImage& image, const NegativeConversionRecipe& recipe);


// The primaries matrix, rows of output red, green, blue over input red, green, blue.
std::array<std::array<double, 3>, 3> calibrationMatrix(const CalibrationAmounts& amounts);

// The slider shaping σ(v) = v (0.65 v² + 0.35) of v clamped to −1…1 (NaN counts as 0).
double calibrationShaping(double v);

}  // namespace brisane
