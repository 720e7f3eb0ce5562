/*
 * Computes the row's rectangles from sizes alone, choosing between one line and two by the
 * control's smallest width.
 */
#include "app/viewkit/LeadingLabelRowGeometry.h"

#include <algorithm>

namespace quessel {

LeadingLabelRowPlacement leadingLabelRowPlacement(int width, QSize label, QSize controlIdeal, int controlMinimumWidth,
                                                  int spacing)
{
    // For width 200, label 60 and spacing 8, 132 remain: a control with minimum 100 and ideal 150
    // starts at x = 68 and is 132 wide.
    const int besideLabel = width - label.width() - spacing;
    if (controlMinimumWidth <= besideLabel) {
        const int line = std::max(label.height(), controlIdeal.height());
        const int controlWidth = std::min(controlIdeal.width(), besideLabel);
        return {QRect(0, (line - label.height()) / 2, label.width(), label.height()),
                QRect(width - besideLabel, (line - controlIdeal.height()) / 2, controlWidth, controlIdeal.height()),
                line, false};
    }
    const int below = label.height() + spacing;
    return {QRect(QPoint(0, 0), label),
            QRect(0, below, std::max(0, std::min(controlIdeal.width(), width)), controlIdeal.height()),
            below + controlIdeal.height(), true};
}

}  // namespace quessel
