#pragma once

#include <functional>

#include "app/viewkit/CollapsibleSection.h"
#include "app/viewkit/ColorGradeWheelMaths.h"

namespace brisane {
struct NegativeConversionRecipe;
}

namespace quessel {

class ColorGradingControls;
class RecipeBinding;

// The recipe's grade fields of one wheel: its hue and its strength.
struct ColorGradeRecipeFields {
    double brisane::NegativeConversionRecipe::* hue;
    double brisane::NegativeConversionRecipe::* amount;
};
ColorGradeRecipeFields colorGradeRecipeFields(ColorGradeWheelChannel channel);

// The COLOR GRADING section (closed by default): the colour grading controls bound to the
// active frame's ten grade fields through the recipe binding. A wheel move is one recipe
// write of its channel's two fields; every drag is reported through `onEditingChanged`.
class ColorGradingSection : public CollapsibleSection {
    Q_OBJECT

public:
    ColorGradingSection(const RecipeBinding& recipe, std::function<void(bool)> onEditingChanged,
                        PreferencesStore& defaults, InspectorContext* context, QWidget* parent = nullptr);

    ColorGradingControls& controls() const { return *controls_; }
    void refresh();

private:
    ColorGradingControls* controls_;
};

}  // namespace quessel
