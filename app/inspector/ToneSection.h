#pragma once

#include <vector>

#include "app/inspector/SliderSection.h"

namespace quessel {

class RecipeBinding;

// The TONE section's nine rows over the frame's own tone values, all on the grey ramp. Black
// point and Contrast show the stored value negated, White point shows 2 − stored, so that each
// slider brightens or strengthens to the right.
std::vector<SliderSectionRow> toneSectionRows(const RecipeBinding& recipe);

}  // namespace quessel
