#pragma once

#include <QRect>
#include <QSize>

namespace quessel {

// Where a leading label and the control it names stand in a row of `width`.
struct LeadingLabelRowPlacement {
    QRect label;
    QRect control;
    int height;  // of the whole row: one line, or the label's line and the control's below it
    bool controlBelowLabel;
};

// A label followed by its control, `spacing` apart, both centred on one line, while the control
// fits beside the label at `controlMinimumWidth` at least; it is then as wide as its ideal
// width or the rest of the row, whichever is less. When it does not fit, the control moves to
// a line of its own under the label, `spacing` below, leading-aligned, as wide as its ideal
// width or the row. The label keeps its size in every case: it is never shortened.
LeadingLabelRowPlacement leadingLabelRowPlacement(int width, QSize label, QSize controlIdeal, int controlMinimumWidth,
                                                  int spacing);

}  // namespace quessel
