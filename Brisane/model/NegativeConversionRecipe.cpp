/*
 * Hashes a recipe by folding its listed fields into one running seed.
 */
#include "Brisane/model/NegativeConversionRecipe.h"

#include "Brisane/model/NegativeConversionRecipeFields.h"
#include "Brisane/platform/Hashing.h"

std::size_t std::hash<brisane::NegativeConversionRecipe>::operator()(
    const brisane::NegativeConversionRecipe& recipe) const noexcept
{
    std::size_t seed = 0;
    brisane::recipefields::forEach([&](const auto& field) { brisane::hashCombine(seed, recipe.*field.member); });
    // The field list does not contain this member or the next, but equality compares both, so they
    // are added by hand.
    brisane::hashMix(seed, brisane::hashUnknownMembers(recipe.unknownMembers));
    brisane::hashCombine(seed, recipe.unreadableMaskCompounds);
    return seed;
}
