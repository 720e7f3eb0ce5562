#pragma once

#include <vector>

#include "Brisane/model/FilmType.h"
#include "app/inspector/SliderSection.h"

namespace quessel {

class RecipeBinding;

// The PRESENCE section's rows: Texture, Clarity, Dehaze (shown negated, so that the slider
// clears haze to the right), then Vibrance and Saturation. The algorithm versions are the
// model's to stamp when it commits; the rows never write them.
std::vector<SliderSectionRow> presenceSectionRows(const RecipeBinding& recipe);

// Vibrance and Saturation show only for colour negatives; hidden, their values stay stored.
void showPresenceRowsFor(SliderSection& section, brisane::FilmType filmType);

}  // namespace quessel
