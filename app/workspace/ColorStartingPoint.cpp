/*
 * Names a recipe's colour starting point, works out which one it shows and resets it to As
 * Converted; the reset stores the same identifier that the lookup reads first.
 */
#include "app/workspace/ColorStartingPoint.h"

#include <string>

#include "Brisane/model/NegativeConversionRecipe.h"

namespace quessel {

std::string_view title(QSColorStartingPoint point)
{
    switch (point) {
    case QSColorStartingPoint::asConverted: return "As Converted";
    case QSColorStartingPoint::autoNeutral: return "Auto Neutral";
    case QSColorStartingPoint::autoWarm: return "Auto Warm";
    case QSColorStartingPoint::autoCool: return "Auto Cool";
    case QSColorStartingPoint::averageNeutral: return "Average Neutral";
    case QSColorStartingPoint::custom: return "Custom";
    }
    // Reached only by a value outside the enumerators, which gets an empty title.
    return {};
}

QSColorStartingPoint currentColorStartingPoint(const brisane::NegativeConversionRecipe& recipe)
{
    // The identifier outranks the numbers: with "auto-warm" stored, a temperature of 0 still gives
    // autoWarm, so a change meant to show as Custom must also update the identifier.
    if (recipe.qsColorStartingPointID)
        return brisane::fromString<QSColorStartingPoint>(*recipe.qsColorStartingPointID)
            .value_or(QSColorStartingPoint::custom);
    const bool untouched = recipe.temperature == 0 && recipe.tint == 0 && recipe.redBalance == 0
                        && recipe.greenBalance == 0 && recipe.blueBalance == 0;
    return untouched ? QSColorStartingPoint::asConverted : QSColorStartingPoint::custom;
}

// Works on its own copy, so the caller must store the returned recipe for the reset to take
// effect.
brisane::NegativeConversionRecipe recipeResetToAsConverted(brisane::NegativeConversionRecipe recipe, bool keepUnchanged)
{
    if (keepUnchanged)
        return recipe;
    recipe.temperature = 0;
    recipe.tint = 0;
    recipe.redBalance = 0;
    recipe.greenBalance = 0;
    recipe.blueBalance = 0;
    recipe.qsColorStartingPointID = std::string(toString(QSColorStartingPoint::asConverted));
    recipe.qsColorStartingPointVersion = colorStartingPointVersion;
    return recipe;
}

}  // namespace quessel
