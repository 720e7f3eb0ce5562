#pragma once

#include "app/viewkit/SymbolTint.h"

namespace quessel {

// The Help window's symbols, the project's own SVGs under ":/icons".
inline constexpr const char* helpQuestionSymbol = ":/icons/help-question.svg";
inline constexpr const char* helpBackSymbol = ":/icons/chevron-left.svg";
inline constexpr const char* helpForwardSymbol = ":/icons/chevron-right.svg";
inline constexpr const char* helpHomeSymbol = ":/icons/house.svg";
inline constexpr const char* helpPortraitSymbol = ":/icons/person-crop-rectangle.svg";

}  // namespace quessel
