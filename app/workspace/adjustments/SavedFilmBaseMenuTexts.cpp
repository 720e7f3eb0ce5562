/*
 * Builds two menu strings for a saved film base: a title tagged with its film type, and an
 * optional note for a frame set to another type.
 */
#include "app/workspace/adjustments/SavedFilmBaseMenuTexts.h"

#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

std::string savedFilmBaseMenuTitle(const SavedFilmBase& base)
{
    const char* tag = "\u2014";
    if (base.fenceFilmType == brisane::FilmType::blackAndWhite)
        tag = "B&W";
    else if (base.fenceFilmType == brisane::FilmType::colorNegative)
        tag = "Color";
    return base.name + " \u00B7 " + tag;
}

std::optional<std::string> filmBaseMismatchNote(brisane::FilmType baseFilmType, brisane::FilmType frameFilmType)
{
    if (baseFilmType == brisane::FilmType::automatic || frameFilmType == brisane::FilmType::automatic
        || baseFilmType == frameFilmType)
        return std::nullopt;
    // Neither type is automatic here and the two differ, so a base that is not black and white is
    // worded as color.
    const std::string base = baseFilmType == brisane::FilmType::blackAndWhite ? "B&W base" : "Color base";
    return base + ": this frame's film type is set to " + std::string(brisane::displayName(frameFilmType));
}

}  // namespace quessel
