#pragma once

#include <array>
#include <vector>

#include "Brisane/model/AutomaticWhiteBalanceMode.h"
#include "Brisane/model/AutomaticWhiteBalanceResult.h"

namespace brisane {

class CoreImageConversionEngine;
class RenderImage;
struct NegativeConversionRecipe;

// The 35 points the automatic white balance measures, row by row from the top, each row from
// the left: x = j · (1 − 2 · 0.08) / 6 + 0.08 for the seven columns j and y = i · (1 − 2 · 0.08)
// · 0.25 + 0.08 for the five rows i (normalised source coordinates, y from the top).
std::vector<std::array<double, 2>> automaticWhiteBalanceGrid();

// The evidence of the grid's measurements (in grid order). bestNeutral: the one of least
// neutral error (lower by more than 1e-9), on a tie the one higher in the frame, then the one
// further left. averageNeutral: the measurements of neutral error at most 24 averaged by
// automaticWhiteBalanceCandidates; fewer than 3 of them are not enough. Throws WhiteBalanceError
// noReliableAutomaticEvidence (no measurement, or too few to average) and the errors of the
// average.
WhiteBalancePatchMeasurement automaticWhiteBalanceEvidence(const std::vector<WhiteBalancePatchMeasurement>& measurements,
                                                           AutomaticWhiteBalanceMode mode);

// The automatic white balance on a measuring image of the global scope: a patch at every grid
// point (points that cannot be measured are dropped), the evidence of `mode`, and the solve
// from the recipe's own temperature and tint. Throws WhiteBalanceError: those of the evidence,
// and nonConvergent for a solve that does not converge.
AutomaticWhiteBalanceResult performAutomaticWhiteBalance(const CoreImageConversionEngine& engine, const RenderImage& image,
                                                         const NegativeConversionRecipe& recipe,
                                                         AutomaticWhiteBalanceMode mode);

}  // namespace brisane
