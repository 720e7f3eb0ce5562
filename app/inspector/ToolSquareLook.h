#pragma once

#include "app/viewkit/Palette.h"

namespace quessel {

// The state a tool square is drawn in. `hovered` and `pressed` are the pointer's; a disabled
// square shows neither.
struct ToolSquareState {
    bool selected = false;   // its tool is the active one
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    bool accentRim = false;  // a coloured rim even when not selected (the Masking square)
};

// The colours and lines of a tool square's face. Qt-free, so the rules can be read in one place.
struct ToolSquareLook {
    SRGBColor symbol;
    SRGBColor fill;
    PaintColor rim;
    double rimWidth = 1;
    double opacity = 1;

    friend bool operator==(const ToolSquareLook&, const ToolSquareLook&) = default;
};

// Hover and press show only on an enabled square; then hover wins over selection.
ToolSquareLook toolSquareLook(const ToolSquareState& state);

// The face's fixed sizes in points (the same at every text size).
inline constexpr double toolSquareSide = 50.6;
inline constexpr double toolSquareCornerRadius = 7;
inline constexpr double toolSquareSymbolPoints = 19.55;

}  // namespace quessel
