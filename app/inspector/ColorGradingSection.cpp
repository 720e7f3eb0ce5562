/*
 * Ties the grading controls to recipe fields through pointers to members. Reading goes through one
 * binding per number, built by recipeGradeBindings, while a wheel move goes through the writer
 * from recipeWheelWriter, because hue and amount have to change in the same edit. Both take their
 * fields from colorGradeRecipeFields, so a wheel reads and writes the same pair.
 */
#include "app/inspector/ColorGradingSection.h"

#include <QPushButton>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "app/viewkit/ColorGradingControls.h"
#include "app/viewkit/InspectorExpansionKeys.h"
#include "app/viewkit/RecipeBinding.h"

namespace quessel {

namespace {

using Recipe = brisane::NegativeConversionRecipe;

// The channel's enum value is the index into the wheels array, so the enumerators must stay within
// its bounds. The shadows slot, for instance, gets gradeShadowsHue and gradeShadowsAmount.
ColorGradingBindings recipeGradeBindings(const RecipeBinding& recipe)
{
    ColorGradingBindings bindings;
    for (ColorGradeWheelChannel channel : colorGradeWheelChannels) {
        const ColorGradeRecipeFields fields = colorGradeRecipeFields(channel);
        bindings.wheels[static_cast<std::size_t>(channel)] = {recipe.number(fields.hue), recipe.number(fields.amount)};
    }
    bindings.blending = recipe.number(&Recipe::gradeBlending);
    bindings.balance = recipe.number(&Recipe::gradeBalance);
    return bindings;
}

// Reads the recipe once and writes it back with both fields of the channel set: one commit
// per move, never two.
ColorGradeWheelWriter recipeWheelWriter(const RecipeBinding& recipe)
{
    // Captures the binding by reference, so the RecipeBinding must outlive the controls that keep
    // this writer.
    return [&recipe](ColorGradeWheelChannel channel, double hue, double amount) {
        const ColorGradeRecipeFields fields = colorGradeRecipeFields(channel);
        recipe.edit([&](Recipe& edited) {
            edited.*fields.hue = hue;
            edited.*fields.amount = amount;
        });
    };
}

}  // namespace

ColorGradeRecipeFields colorGradeRecipeFields(ColorGradeWheelChannel channel)
{
    switch (channel) {
    case ColorGradeWheelChannel::shadows:
        return {&Recipe::gradeShadowsHue, &Recipe::gradeShadowsAmount};
    case ColorGradeWheelChannel::midtones:
        return {&Recipe::gradeMidtonesHue, &Recipe::gradeMidtonesAmount};
    case ColorGradeWheelChannel::highlights:
        return {&Recipe::gradeHighlightsHue, &Recipe::gradeHighlightsAmount};
    case ColorGradeWheelChannel::global:
        return {&Recipe::gradeGlobalHue, &Recipe::gradeGlobalAmount};
    }
    // Reached only by a value outside the four enumerators, which then falls back to the global
    // wheel. With no default label above, a compiler that checks enum switches can still report a
    // channel added without a case.
    return {&Recipe::gradeGlobalHue, &Recipe::gradeGlobalAmount};
}

// The controls are created inside the base class's argument list, before any member exists, so
// controls_ is recovered from content() afterwards. The cast holds as long as content() is the
// widget handed to the base.
ColorGradingSection::ColorGradingSection(const RecipeBinding& recipe, std::function<void(bool)> onEditingChanged,
                                         PreferencesStore& defaults, InspectorContext* context, QWidget* parent)
    : CollapsibleSection("COLOR GRADING", inspectorKeys::colorGrading,
                         new ColorGradingControls(recipeGradeBindings(recipe), onEditingChanged,
                                                  recipeWheelWriter(recipe), context),
                         defaults, context, nullptr, parent)
    , controls_(static_cast<ColorGradingControls*>(&content()))
{
    headerButton().setObjectName("colorGradingHeader");  // reachable by the test control
}

void ColorGradingSection::refresh()
{
    controls_->refresh();
}

}  // namespace quessel
