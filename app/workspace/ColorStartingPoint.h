#pragma once

// The colour starting points: named ways to set a colour-negative frame's white balance in one
// step, stored in the recipe by their raw value with the version of their rule.

#include <array>
#include <cstdint>
#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane {
struct NegativeConversionRecipe;
}

namespace quessel {

enum class QSColorStartingPoint : std::uint8_t { asConverted, autoNeutral, autoWarm, autoCool, averageNeutral, custom };

// The raw value the recipe stores ("as-converted", …); brisane::fromString reads it back and
// answers nothing for any other text.
constexpr std::string_view toString(QSColorStartingPoint point)
{
    switch (point) {
    case QSColorStartingPoint::asConverted: return "as-converted";
    case QSColorStartingPoint::autoNeutral: return "auto-neutral";
    case QSColorStartingPoint::autoWarm: return "auto-warm";
    case QSColorStartingPoint::autoCool: return "auto-cool";
    case QSColorStartingPoint::averageNeutral: return "average-neutral";
    case QSColorStartingPoint::custom: return "custom";
    }
    return {};
}

// The name shown wherever a starting point is named, as it stands (not a translation key).
std::string_view title(QSColorStartingPoint point);

// The automatic points in the order a menu offers them (not their declaration order).
inline constexpr std::array<QSColorStartingPoint, 4> automaticColorStartingPoints{
    QSColorStartingPoint::autoNeutral, QSColorStartingPoint::autoWarm, QSColorStartingPoint::autoCool,
    QSColorStartingPoint::averageNeutral};

// The starting point the recipe shows: its stored identifier (one that names no point is
// `custom`; the version is not consulted), or, for a recipe that never had one, As Converted
// while temperature, tint and the three balances are exactly 0 and `custom` otherwise.
QSColorStartingPoint currentColorStartingPoint(const brisane::NegativeConversionRecipe& recipe);

// The version of the starting points' rules, stored beside the raw value.
inline constexpr std::int64_t colorStartingPointVersion = 1;

// The recipe back at the converted result: temperature, tint and the red, green and blue
// balance at 0, marked As Converted (version 1); every other field, the mask layers' own colour
// included, unchanged. With `keepUnchanged` the recipe is returned as it is.
brisane::NegativeConversionRecipe recipeResetToAsConverted(brisane::NegativeConversionRecipe recipe,
                                                           bool keepUnchanged);

}  // namespace quessel

template <>
struct brisane::RawValueCases<quessel::QSColorStartingPoint> {
    static constexpr std::array all{quessel::QSColorStartingPoint::asConverted,
                                    quessel::QSColorStartingPoint::autoNeutral,
                                    quessel::QSColorStartingPoint::autoWarm,
                                    quessel::QSColorStartingPoint::autoCool,
                                    quessel::QSColorStartingPoint::averageNeutral,
                                    quessel::QSColorStartingPoint::custom};
};
