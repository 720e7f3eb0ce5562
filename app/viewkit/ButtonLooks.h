#pragma once

// The three button looks every panel shares, as Qt-free decisions: what a button in a given
// state is filled, bordered and labelled with, and how opaque it is. The style (QuesselStyle)
// paints what these return; the tests call them directly.
//
// A button is lit when it is enabled and the pointer is over it or it is pressed. All three
// looks are rounded rectangles of corner radius 6.

#include <optional>

#include "app/viewkit/Palette.h"

namespace quessel {

struct ButtonState {
    bool enabled = true;
    bool hovered = false;
    bool pressed = false;
    bool selected = false;  // rows only: the row that is the current choice

    friend bool operator==(const ButtonState&, const ButtonState&) = default;
};

struct ButtonLook {
    PaintColor fill;
    PaintColor border;
    double borderWidth = 1;
    // The label's colour; none for a row, whose content chooses its own (rowForeground).
    std::optional<SRGBColor> label;
    double opacity = 1;  // of the whole button: 0.7 when disabled
    // Action and icon buttons: lit. Rows: emphasised (selected, hovered or pressed, whether
    // enabled or not), which their content reads through rowForeground.
    bool lit = false;

    friend bool operator==(const ButtonLook&, const ButtonLook&) = default;
};

// A text button (Reset, OK, Export…): the label on one line that may shrink to 0.85 of its
// size, padded 10·s by 4·s, at least 28·s high.
ButtonLook actionButtonLook(ButtonState state, SRGBColor restingForeground);
// A button whose label is one symbol: a square of at least 28·s, semibold label.
ButtonLook iconButtonLook(ButtonState state, SRGBColor restingForeground);
// A button that is a whole list row, padded 8·s by 6·s, full width, at least 28·s high.
ButtonLook rowButtonLook(ButtonState state);

// A borderless button (a menu's face, a toolbar's symbol): never a border; lit, a flat fill of
// the button colour at 0.6 behind its label in a rounded rectangle of corner radius 5, else
// nothing behind it.
std::optional<PaintColor> borderlessButtonFill(ButtonState state);
inline constexpr double borderlessButtonCornerRadius = 5;

// The colour of text or a symbol inside a row: the override when there is one, else the
// primary text colour while the row is emphasised, else `rest`.
SRGBColor rowForeground(SRGBColor rest, std::optional<SRGBColor> override, bool rowEmphasized);

// The colour a button draws its label and its symbol in: the look's label colour, else (a row,
// whose content chooses) the row foreground of `rest` while the row is emphasised or not.
SRGBColor buttonLabelColor(const ButtonLook& look, SRGBColor rest);

// The exported check mark: the lit label colour inside a lit action button, else positive.
SRGBColor exportedCheckColor(bool actionButtonLit);

}  // namespace quessel
