/*
 * Copies the four band amounts out of a recipe, replaces non-finite ones, and sums their weighted
 * offsets.
 */
#include "Brisane/engine/stages/ToneBandAmounts.h"

#include <cmath>

#include "Brisane/engine/stages/StageFormulas.h"
#include "Brisane/model/NegativeConversionRecipe.h"

namespace brisane {

namespace {

double finiteOrZero(double v) { return std::isfinite(v) ? v : 0.0; }

}  // namespace

ToneBandAmounts ToneBandAmounts::of(const NegativeConversionRecipe& recipe)
{
    return {recipe.shadows, recipe.darks, recipe.lights, recipe.highlights};
}

// Needed before offset, which uses the amounts as they stand: a NaN amount makes the whole sum
// NaN, even where its band weighs 0.
ToneBandAmounts ToneBandAmounts::sanitized() const
{
    return {finiteOrZero(shadows), finiteOrZero(darks), finiteOrZero(lights), finiteOrZero(highlights)};
}

double ToneBandAmounts::offset(double e, double highlightsCentre, double highlightsHalfWidth) const
{
    using stageformula::raisedCosineBand;
    constexpr double step = 0.12 / 100;
    // With shadows 100 and the rest 0, e = 0.05 gives 0.12 and e = 0.175 (distance 0.5, weight
    // 0.5) gives 0.06.
    return shadows * step * raisedCosineBand(4 * std::fabs(e - 0.05))
        + darks * step * raisedCosineBand(4 * std::fabs(e - 0.28))
        + lights * step * raisedCosineBand(4 * std::fabs(e - 0.72))
        + highlights * step * raisedCosineBand(std::fabs(e - highlightsCentre) / highlightsHalfWidth);
}

}  // namespace brisane
