#pragma once

// How a saved film base is offered in a menu (the inspector's Film base pop-up and the queue
// row's Apply Film Base submenu): its title with the film type it offers itself to, and the note
// that keeps it from a frame whose film type is set to the other kind.

#include <optional>
#include <string>

#include "Brisane/model/FilmType.h"

namespace quessel {

struct SavedFilmBase;

// "Portra 400 · Color"; the tag is "—" for a base that names no film type, "B&W" or "Color".
std::string savedFilmBaseMenuTitle(const SavedFilmBase& base);
// "Color base: this frame's film type is set to Black & White" when the base names one film type
// and the frame is set to the other; none otherwise (automatic on either side).
std::optional<std::string> filmBaseMismatchNote(brisane::FilmType baseFilmType, brisane::FilmType frameFilmType);

}  // namespace quessel
