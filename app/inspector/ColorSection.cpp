/*
 * Describes the colour balance sliders as data: each row pairs a slider specification with a
 * binding to one recipe field.
 */
#include "app/inspector/ColorSection.h"

#include "Brisane/model/NegativeConversionRecipe.h"
#include "app/viewkit/RecipeBinding.h"

namespace quessel {

std::vector<SliderSectionRow> colorSectionRows(const RecipeBinding& recipe)
{
    using R = brisane::NegativeConversionRecipe;
    // The rows share one range, -100 to 100, and a printf-style format with a forced sign and no
    // decimals: 12.4 reads "+12" and zero reads "+0".
    const auto row = [](const char* label, SliderTrack track, DoubleBinding binding) {
        return SliderSectionRow{SliderRowSpec{label, -100, 100, "%+.0f", 0, std::nullopt, track}, std::move(binding)};
    };
    return {
        row("Temperature", SliderTrack::temperature, recipe.number(&R::temperature)),
        row("Tint", SliderTrack::tint, recipe.number(&R::tint)),
        row("Red", SliderTrack::red, recipe.number(&R::redBalance)),
        row("Green", SliderTrack::green, recipe.number(&R::greenBalance)),
        row("Blue", SliderTrack::blue, recipe.number(&R::blueBalance)),
    };
}

}  // namespace quessel
