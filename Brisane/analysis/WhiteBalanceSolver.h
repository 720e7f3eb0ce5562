#pragma once

#include <functional>
#include <optional>

#include "Brisane/model/WhiteBalancePatchMeasurement.h"
#include "Brisane/model/WhiteBalanceSolution.h"

namespace brisane {

class CoreImageConversionEngine;

// The neutral error of the measured colour at a temperature and tint, or none when the colour
// could not be evaluated there.
using NeutralErrorAt = std::function<std::optional<double>(double temperature, double tint)>;

// A starting slider value held to −100…100; NaN passes through.
double clampedWhiteBalanceSlider(double value);

// The pattern search for the temperature and tint of least neutral error, from the clamped
// start (T0, t0). Each iteration tries the eight steps (−1, 0), (+1, 0), (0, −1), (0, +1),
// (−1, −1), (−1, +1), (+1, −1), (+1, +1) times the step length about the centre, clamped to
// the slider range; candidates that cannot be evaluated, or whose error is not finite, are
// skipped. A candidate beats the iteration's best when its error is lower by more than 1e-9,
// or, within 1e-9, when it lies nearer the start (not the centre), then at a lower
// temperature, then at a strictly lower tint. The centre moves to a best that improves on it by
// more than 1e-9; otherwise the step halves. The step starts at 32; the search ends when it
// falls below 0.125 or after 64 iterations. The status: converged for a final error of at
// most 2, else boundaryRejected when a slider ends within 1e-9 of ±100, else nonConvergent;
// nonFinite, with 0 iterations, for a start that is not finite, a colour that is not
// (`colourIsFinite` false) or cannot be evaluated at the start (errors +∞), or a starting error
// that is not finite (both errors that value). Never throws.
WhiteBalanceSolution searchWhiteBalance(const NeutralErrorAt& errorAt, bool colourIsFinite, double startingTemperature,
                                        double startingTint);

// The search for a measured patch: its colour's neutral error is the chroma hypot(a*, b*) of the
// colour through the engine's temperature-and-tint stage (applyTemperatureAndTint). Only the
// measurement's `rgb` is read.
WhiteBalanceSolution performWhiteBalanceSolve(const CoreImageConversionEngine& engine,
                                              const WhiteBalancePatchMeasurement& measurement,
                                              double startingTemperature, double startingTint);

}  // namespace brisane
