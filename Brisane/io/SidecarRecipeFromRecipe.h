#pragma once

#include "Brisane/io/RecipeSidecar.h"

namespace brisane {

struct NegativeConversionRecipe;

// What an export's sidecar is told of the recipe its image was rendered from: the recipe's own
// JSON (encoded when the sidecar is built, carried members included) and the values the
// sidecar repeats beside it. The recipe is copied.
SidecarRecipe sidecarRecipeFrom(const NegativeConversionRecipe& recipe);

}  // namespace brisane
