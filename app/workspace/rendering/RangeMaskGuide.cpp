/*
 * Derives guide keys from recipes and tells which recipes need the guide.
 */
#include "app/workspace/rendering/RangeMaskGuide.h"

#include <algorithm>

namespace quessel {

brisane::NegativeConversionRecipe rangeGuideKey(brisane::NegativeConversionRecipe recipe)
{
    // Clears the by-value copy, so recipes differing only here share a key.
    recipe.rotationDegrees = 0;
    recipe.mirrored = false;
    recipe.cropRect.reset();
    recipe.straightenDegrees = 0;
    recipe.maskLayers.clear();
    return recipe;
}

bool rangesNeedTheGuide(const brisane::NegativeConversionRecipe& recipe)
{
    // Spots without an engine do not count.
    return recipe.denoiseAmount > 0 || recipe.sharpenAmount > 0
           || std::ranges::any_of(recipe.spots, [](const brisane::HealSpot& spot) { return spot.engine.has_value(); });
}

}  // namespace quessel
