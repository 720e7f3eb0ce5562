/*
 * Finds a white balance for an image without a picked point. A grid of positions is measured one
 * by one, the measurements are reduced to a single piece of evidence according to the mode, and
 * that evidence goes to the solver with the recipe's temperature and tint. Failure at either later
 * stage leaves as a WhiteBalanceError, so a returned result holds a converged solution.
 */
#include "Brisane/analysis/AutomaticWhiteBalance.h"

#include <cmath>

#include "Brisane/analysis/WhiteBalancePatchStatistics.h"
#include "Brisane/analysis/WhiteBalanceSolver.h"
#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/engine/WhiteBalanceHelpers.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/WhiteBalanceError.h"
#include "Brisane/model/WhiteBalanceSemantics.h"

namespace brisane {

namespace {

using namespace WhiteBalanceSemantics;

// Whether `candidate` replaces `best` as the most neutral measurement.
bool moreNeutral(const WhiteBalancePatchMeasurement& candidate, const WhiteBalancePatchMeasurement& best)
{
    if (candidate.neutralError < best.neutralError - solverTieEpsilon)
        return true;
    // Errors no further apart than solverTieEpsilon count as equal; position then decides, smaller
    // sourceY first, then smaller sourceX.
    if (std::abs(candidate.neutralError - best.neutralError) > solverTieEpsilon)
        return false;
    if (candidate.sourceY != best.sourceY)
        return candidate.sourceY < best.sourceY;
    return candidate.sourceX < best.sourceX;
}

}  // namespace

std::vector<std::array<double, 2>> automaticWhiteBalanceGrid()
{
    // The insets at both ends come off the unit range, so index 0 lands on the inset and the last
    // index on 1 minus the inset: an inset of 0.1 would give 0.1 to 0.9. Both grid counts must be
    // at least 2, as each is divided by after subtracting one.
    const double span = 1 - 2 * automaticGridInset;
    std::vector<std::array<double, 2>> points;
    for (std::int64_t i = 0; i < automaticGridRows; ++i)
        for (std::int64_t j = 0; j < automaticGridColumns; ++j)
            points.push_back({(double(j) * span) / double(automaticGridColumns - 1) + automaticGridInset,
                              (double(i) * span) * (1.0 / double(automaticGridRows - 1)) + automaticGridInset});
    return points;
}

WhiteBalancePatchMeasurement automaticWhiteBalanceEvidence(const std::vector<WhiteBalancePatchMeasurement>& measurements,
                                                           AutomaticWhiteBalanceMode mode)
{
    if (measurements.empty())
        throw WhiteBalanceError(WhiteBalanceError::Case::noReliableAutomaticEvidence);
    if (mode == AutomaticWhiteBalanceMode::bestNeutral) {
        const WhiteBalancePatchMeasurement* best = &measurements.front();
        for (const WhiteBalancePatchMeasurement& m : measurements)
            if (moreNeutral(m, *best))
                best = &m;
        return *best;
    }
    std::vector<WhiteBalancePatchMeasurement> nearlyNeutral;
    for (const WhiteBalancePatchMeasurement& m : measurements)
        if (m.neutralError <= averageEvidenceMaximumChroma)
            nearlyNeutral.push_back(m);
    // The limit above is inclusive, and too few points under it is an error, with no fallback to
    // the single best one.
    if (std::int64_t(nearlyNeutral.size()) < minimumAverageEvidenceCount)
        throw WhiteBalanceError(WhiteBalanceError::Case::noReliableAutomaticEvidence);
    return automaticWhiteBalanceCandidates(nearlyNeutral);
}

AutomaticWhiteBalanceResult performAutomaticWhiteBalance(const CoreImageConversionEngine& engine, const RenderImage& image,
                                                         const NegativeConversionRecipe& recipe,
                                                         AutomaticWhiteBalanceMode mode)
{
    std::vector<WhiteBalancePatchMeasurement> measurements;
    for (const auto& [x, y] : automaticWhiteBalanceGrid()) {
        // The try sits inside the loop so that one failed point costs only itself. If every point
        // fails, the empty list makes automaticWhiteBalanceEvidence throw, outside this catch.
        try {
            measurements.push_back(performWhiteBalancePatchMeasurement(engine.whiteBalanceContext(), image, x, y));
        } catch (const WhiteBalanceError&) {
            // A point without usable evidence is left out.
        }
    }
    const WhiteBalancePatchMeasurement evidence = automaticWhiteBalanceEvidence(measurements, mode);
    const WhiteBalanceSolution solution = performWhiteBalanceSolve(engine, evidence, recipe.temperature, recipe.tint);
    if (solution.status != WhiteBalanceSolveStatus::converged)
        throw WhiteBalanceError(WhiteBalanceError::Case::nonConvergent);
    return AutomaticWhiteBalanceResult{evidence, solution};
}

}  // namespace brisane
