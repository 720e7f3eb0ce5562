/*
 * Names the kinds of evidence behind a verdict and gives each one two texts: the identifier kept
 * in JSON and the wording used in the diagnostic sentence.
 */
#pragma once

#include <string_view>

#include "Brisane/platform/RawValueEnum.h"

namespace brisane {

// Which evidence decided the film-type verdict.
enum class QSFilmTypeEvidence { manualFilmBase, automaticFilmBorder, imageArea };

// These texts are the stored form, so they must stay stable even if the display wording changes.
constexpr std::string_view toString(QSFilmTypeEvidence evidence)
{
    switch (evidence) {
    case QSFilmTypeEvidence::manualFilmBase: return "manualFilmBase";
    case QSFilmTypeEvidence::automaticFilmBorder: return "automaticFilmBorder";
    case QSFilmTypeEvidence::imageArea: return "imageArea";
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer.
    return {};
}

// The words the diagnostic text uses for the evidence.
constexpr std::string_view displayName(QSFilmTypeEvidence evidence)
{
    // Each phrase has to read well after "The ", as in "The manual film-base sample is neutral".
    switch (evidence) {
    case QSFilmTypeEvidence::manualFilmBase: return "manual film-base sample";
    case QSFilmTypeEvidence::automaticFilmBorder: return "candidate film-border perimeter";
    case QSFilmTypeEvidence::imageArea: return "image-area chroma";
    }
    return {};
}

template <>
struct RawValueCases<QSFilmTypeEvidence> {
    static constexpr std::array all{QSFilmTypeEvidence::manualFilmBase, QSFilmTypeEvidence::automaticFilmBorder,
                                    QSFilmTypeEvidence::imageArea};
};

}  // namespace brisane
