#pragma once

#include <vector>

#include "app/inspector/SliderSection.h"

namespace quessel {

class RecipeBinding;

// The COLOR section's five balance rows over the frame's own values, each on the track that
// shows which way it pulls the colour.
std::vector<SliderSectionRow> colorSectionRows(const RecipeBinding& recipe);

}  // namespace quessel
