#pragma once

// The indicators of check boxes and radio buttons, drawn as the desktop's dark appearance
// draws them: an empty one is a dark box or circle with a visible grey outline; a checked box
// and a chosen radio are filled with the accent colour and carry a light mark (a check, a dash
// for a partly checked box, a dot for a radio). The indicator is sized with its label's text:
// its side is 14/13 of the label's font, 14·s beside the 13·s labels. A control with the
// keyboard focus shows an accent ring around its indicator; a disabled one is drawn at half
// opacity. The look is a Qt-free decision (choiceIndicatorLook); QuesselStyle paints it with
// paintChoiceIndicator for every check box and radio button.

#include <optional>

#include "app/viewkit/Palette.h"

class QColor;
class QPainter;
class QRectF;

namespace quessel {

enum class ChoiceIndicatorShape { checkBox, radioButton };
enum class ChoiceIndicatorMark { none, checked, partlyChecked };

struct ChoiceIndicatorState {
    ChoiceIndicatorMark mark = ChoiceIndicatorMark::none;
    bool enabled = true;
    bool pressed = false;
    bool focused = false;  // has the keyboard focus, and the window shows focus

    friend bool operator==(const ChoiceIndicatorState&, const ChoiceIndicatorState&) = default;
};

struct ChoiceIndicatorLook {
    SRGBColor fill;
    SRGBColor border;
    std::optional<SRGBColor> mark;       // the check, dash or dot; none when empty
    std::optional<SRGBColor> focusRing;  // around the indicator while focused
    double opacity = 1;                  // of the whole indicator

    friend bool operator==(const ChoiceIndicatorLook&, const ChoiceIndicatorLook&) = default;
};

ChoiceIndicatorLook choiceIndicatorLook(ChoiceIndicatorState state);

// The side of the square an indicator takes beside a label at `labelFontSize` points: the box
// or circle itself plus room for the focus ring on every side, rounded to whole points.
int choiceIndicatorExtent(double labelFontSize);

// Paints the indicator of `shape` in `state`, centred in `area` (the square of
// choiceIndicatorExtent).
void paintChoiceIndicator(QPainter& painter, const QRectF& area, ChoiceIndicatorShape shape,
                          ChoiceIndicatorState state);

// The check alone, without a box, filling the square centred in `area`: how a menu marks its
// current item.
void paintPlainCheckMark(QPainter& painter, const QRectF& area, const QColor& color);

}  // namespace quessel
