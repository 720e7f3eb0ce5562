#pragma once

// The sizes that follow the user's text size. A size written N·s is N points times the
// step's factor; points are logical pixels. Qt-free, so the tables are tested directly.

#include "app/workspace/persistence/AppSettingsTypes.h"

namespace quessel {

// small 1.15, medium 1.3, large 1.5, extra large 1.75.
double textSizeScale(TextSizeStep step);

// The metrics of the shared control looks for one text size, in points.
struct ControlMetrics {
    double labelFontSize = 0;          // 13·s: every control's label and the window's font
    double actionSidePadding = 0;      // 10·s: left and right of an action button's label
    double actionVerticalPadding = 0;  // 4·s: above and below it
    double rowSidePadding = 0;         // 8·s: left and right of a row's label
    double rowVerticalPadding = 0;     // 6·s: above and below it; value box side padding
    double minimumControlHeight = 0;   // 28·s: also the side of an icon button

    friend bool operator==(const ControlMetrics&, const ControlMetrics&) = default;
};

ControlMetrics controlMetrics(TextSizeStep step);

}  // namespace quessel
