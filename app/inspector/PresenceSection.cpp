/*
 * Describes the presence sliders as data, each row tying a label and a range of -100 to 100 to one
 * number of the recipe, and hides the two colour rows for other film types. The labels link the
 * two functions, as rows are looked up by them.
 */
#include "app/inspector/PresenceSection.h"

#include "Brisane/model/NegativeConversionRecipe.h"
#include "app/viewkit/RecipeBinding.h"

namespace quessel {

std::vector<SliderSectionRow> presenceSectionRows(const RecipeBinding& recipe)
{
    using R = brisane::NegativeConversionRecipe;
    const auto row = [](const char* label, DoubleBinding binding) {
        return SliderSectionRow{SliderRowSpec{label, -100, 100, "%+.0f", 0, std::nullopt, SliderTrack::greyRamp},
                                std::move(binding)};
    };
    // Dehaze is mirrored around 0: a stored -30 shows as +30, and moving the slider to +40 stores
    // -40.
    return {
        row("Texture", recipe.number(&R::texture)),
        row("Clarity", recipe.number(&R::clarity)),
        row("Dehaze", mirrored(recipe.number(&R::dehaze), 0)),
        row("Vibrance", recipe.number(&R::vibrance)),
        row("Saturation", recipe.number(&R::saturation)),
    };
}

void showPresenceRowsFor(SliderSection& section, brisane::FilmType filmType)
{
    const bool colour = filmType == brisane::FilmType::colorNegative;
    // The text must match the row's label exactly; setRowShown() ignores a label it does not find,
    // so a renamed row would simply stop being hidden.
    section.setRowShown("Vibrance", colour);
    section.setRowShown("Saturation", colour);
}

}  // namespace quessel
