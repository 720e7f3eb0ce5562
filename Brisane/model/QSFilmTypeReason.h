/*
 * Lists the grounds on which a film-type verdict can rest, with the identifier each has in JSON.
 * The reason selects the whole sentence of the diagnostic text, so a new case needs a sentence
 * there as well as a text and a list entry here.
 */
#pragma once

#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane {

// Why the film-type detector decided as it did.
enum class QSFilmTypeReason {
    colorFilmBase,
    colorClearEnd,
    monochromeFilmBaseAndImage,
    colorVariation,
    monochromeVariation,
    conflictingEvidence,
    overlappingEvidence,
    // Also the reason a default-constructed detection starts with.
    insufficientEvidence,
};

// The result is written to JSON and matched again on reading, so each text must stay unique and
// unchanged.
constexpr std::string_view toString(QSFilmTypeReason reason)
{
    switch (reason) {
    case QSFilmTypeReason::colorFilmBase: return "colorFilmBase";
    case QSFilmTypeReason::colorClearEnd: return "colorClearEnd";
    case QSFilmTypeReason::monochromeFilmBaseAndImage: return "monochromeFilmBaseAndImage";
    case QSFilmTypeReason::colorVariation: return "colorVariation";
    case QSFilmTypeReason::monochromeVariation: return "monochromeVariation";
    case QSFilmTypeReason::conflictingEvidence: return "conflictingEvidence";
    case QSFilmTypeReason::overlappingEvidence: return "overlappingEvidence";
    case QSFilmTypeReason::insufficientEvidence: return "insufficientEvidence";
    }
    return {};
}

// The list is kept by hand: a case added to the enum does not appear here by itself.
template <>
struct RawValueCases<QSFilmTypeReason> {
    static constexpr std::array all{
        QSFilmTypeReason::colorFilmBase,       QSFilmTypeReason::colorClearEnd,
        QSFilmTypeReason::monochromeFilmBaseAndImage, QSFilmTypeReason::colorVariation,
        QSFilmTypeReason::monochromeVariation, QSFilmTypeReason::conflictingEvidence,
        QSFilmTypeReason::overlappingEvidence, QSFilmTypeReason::insufficientEvidence};
};

}  // namespace brisane
