#pragma once

#include <QPalette>

namespace quessel {

// The application's dark palette for the Fusion style, every colour from Palette.
QPalette darkPalette();

}  // namespace quessel
