/*
 * Lists the tone sliders as data: label, range, number format, default and the recipe number each
 * one edits. Some bindings are mirrored, so the number shown runs opposite to the number stored.
 */
#include "app/inspector/ToneSection.h"

#include "Brisane/model/NegativeConversionRecipe.h"
#include "app/viewkit/RecipeBinding.h"

namespace quessel {

std::vector<SliderSectionRow> toneSectionRows(const RecipeBinding& recipe)
{
    using R = brisane::NegativeConversionRecipe;
    const auto row = [](const char* label, double lower, double upper, const char* format, double defaultValue,
                        DoubleBinding binding) {
        return SliderSectionRow{SliderRowSpec{label, lower, upper, format, defaultValue, std::nullopt, SliderTrack::greyRamp},
                                std::move(binding)};
    };
    // Mirrored rows have ranges centred on their mirror point, so a stored value within the range
    // also shows within it. A stored white point of 0.9 shows as 2 - 0.9 = 1.1, and a stored black
    // point of -0.1 shows as +0.100. Ranges and defaults here are in shown values; a new mirrored
    // row needs a range centred in the same way.
    return {
        row("Exposure", -4, 4, "%+.2f", 0, recipe.number(&R::exposure)),
        row("Black point", -0.25, 0.25, "%+.3f", 0, mirrored(recipe.number(&R::blackPoint), 0)),
        row("White point", 0.75, 1.25, "%.3f", 1, mirrored(recipe.number(&R::whitePoint), 1)),
        row("Midpoint", 0.5, 2, "%.2f", 1, recipe.number(&R::midpoint)),
        row("Shadows", -200, 200, "%+.0f", 0, recipe.number(&R::shadows)),
        row("Darks", -200, 200, "%+.0f", 0, recipe.number(&R::darks)),
        row("Lights", -200, 200, "%+.0f", 0, recipe.number(&R::lights)),
        row("Highlights", -200, 200, "%+.0f", 0, recipe.number(&R::highlights)),
        row("Contrast", -100, 100, "%+.0f", 0, mirrored(recipe.number(&R::contrast), 0)),
    };
}

}  // namespace quessel
