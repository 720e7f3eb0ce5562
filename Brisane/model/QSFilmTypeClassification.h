/*
 * Names the detector's possible verdicts and turns each into stored text, a display name or a film
 * type. The conversions are constexpr switches, and the case list at the end enumerates the
 * verdicts for the raw-value helpers.
 */
#pragma once

#include <optional>
#include <string_view>

#include "Brisane/model/FilmType.h"
#include "Brisane/platform/RawValueEnum.h"

namespace brisane {

// The film-type detector's verdict.
enum class QSFilmTypeClassification { blackAndWhite, colorNegative, uncertain };

constexpr std::string_view toString(QSFilmTypeClassification classification)
{
    switch (classification) {
    case QSFilmTypeClassification::blackAndWhite: return "blackAndWhite";
    case QSFilmTypeClassification::colorNegative: return "colorNegative";
    case QSFilmTypeClassification::uncertain: return "uncertain";
    }
    // Reached just by a value outside the enumerators, which gives empty text. With no default
    // label, compilers can warn when a new verdict is not handled.
    return {};
}

constexpr std::string_view displayName(QSFilmTypeClassification classification)
{
    switch (classification) {
    case QSFilmTypeClassification::blackAndWhite: return "Black & White";
    case QSFilmTypeClassification::colorNegative: return "Color Negative";
    case QSFilmTypeClassification::uncertain: return "Uncertain";
    }
    return {};
}

// The film type the verdict names; nothing when uncertain.
constexpr std::optional<FilmType> resolvedFilmType(QSFilmTypeClassification classification)
{
    switch (classification) {
    case QSFilmTypeClassification::blackAndWhite: return FilmType::blackAndWhite;
    case QSFilmTypeClassification::colorNegative: return FilmType::colorNegative;
    // Uncertain gives no film type, so a caller must decide what to do without one.
    case QSFilmTypeClassification::uncertain: return std::nullopt;
    }
    return std::nullopt;
}

template <>
struct RawValueCases<QSFilmTypeClassification> {
    // Kept by hand, so a new verdict must be added here as well as to the three switches.
    static constexpr std::array all{QSFilmTypeClassification::blackAndWhite, QSFilmTypeClassification::colorNegative,
                                    QSFilmTypeClassification::uncertain};
};

}  // namespace brisane
