#pragma once

// Tone starting points: named presets of a frame's whole tone block (the nine tone sliders and
// the tone curve). A recipe records the preset that produced its tone block by raw value and
// version; a hand edit turns that into "custom". Pure functions, any thread.

#include <array>
#include <cstdint>
#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane {
struct NegativeConversionRecipe;
}

namespace quessel {

enum class QSToneStartingPoint : std::uint8_t {
    standard,
    linear,
    linearPrintGamma,
    deep,
    flat,
    highlightSoft,
    highlightHard,
    shadowSoft,
    shadowHard,
    custom,
};

// The raw value stored in `qsToneStartingPointID`.
constexpr std::string_view toString(QSToneStartingPoint point)
{
    switch (point) {
    case QSToneStartingPoint::standard: return "standard";
    case QSToneStartingPoint::linear: return "linear";
    case QSToneStartingPoint::linearPrintGamma: return "linear-print-gamma";
    case QSToneStartingPoint::deep: return "deep";
    case QSToneStartingPoint::flat: return "flat";
    case QSToneStartingPoint::highlightSoft: return "highlight-soft";
    case QSToneStartingPoint::highlightHard: return "highlight-hard";
    case QSToneStartingPoint::shadowSoft: return "shadow-soft";
    case QSToneStartingPoint::shadowHard: return "shadow-hard";
    case QSToneStartingPoint::custom: return "custom";
    }
    return {};
}

// The name shown wherever a starting point is displayed.
std::string_view title(QSToneStartingPoint point);

// The presets a menu offers, in order: every case but `custom`.
inline constexpr std::array toneStartingPointPresetCases{
    QSToneStartingPoint::standard,      QSToneStartingPoint::linear,        QSToneStartingPoint::linearPrintGamma,
    QSToneStartingPoint::deep,          QSToneStartingPoint::flat,          QSToneStartingPoint::highlightSoft,
    QSToneStartingPoint::highlightHard, QSToneStartingPoint::shadowSoft,    QSToneStartingPoint::shadowHard,
};

// The starting point the recipe shows: its stored identifier (an unknown one is `custom`), or,
// for a recipe that never had one, `standard` while its tone block is at the defaults with an
// identity curve and `custom` otherwise.
QSToneStartingPoint currentToneStartingPoint(const brisane::NegativeConversionRecipe& recipe);

// The recipe with the preset's tone block and its identifier at version 1; every other member
// unchanged. `custom` returns the recipe as it is.
brisane::NegativeConversionRecipe recipeApplyingToneStartingPoint(brisane::NegativeConversionRecipe recipe,
                                                                  QSToneStartingPoint point);

// Whether the two recipes have the same tone block: the nine sliders and the curve as stored
// (boundaries and model included). The starting-point members are not compared.
bool sameToneCurve(const brisane::NegativeConversionRecipe& a, const brisane::NegativeConversionRecipe& b);

}  // namespace quessel

template <>
struct brisane::RawValueCases<quessel::QSToneStartingPoint> {
    static constexpr std::array all{
        quessel::QSToneStartingPoint::standard,      quessel::QSToneStartingPoint::linear,
        quessel::QSToneStartingPoint::linearPrintGamma, quessel::QSToneStartingPoint::deep,
        quessel::QSToneStartingPoint::flat,          quessel::QSToneStartingPoint::highlightSoft,
        quessel::QSToneStartingPoint::highlightHard, quessel::QSToneStartingPoint::shadowSoft,
        quessel::QSToneStartingPoint::shadowHard,    quessel::QSToneStartingPoint::custom,
    };
};
