#pragma once

// How the saved film bases' names are read: trimmed of white space and line breaks at both
// ends, and compared ignoring letter case (simple case folding, no locale, no diacritics).

#include <string>

namespace quessel {

std::string trimmedFilmBaseName(const std::string& name);
bool isSameFilmBaseName(const std::string& a, const std::string& b);

}  // namespace quessel
