#pragma once

// The widths of the main window's three columns, from the text size and the width of the
// narrowest visible screen area, in points (logical pixels). Qt-free.

#include <optional>

#include "app/workspace/persistence/AppSettingsTypes.h"

namespace quessel {

struct WorkspaceColumnLimits {
    double queueMinimum = 0;
    double queueIdeal = 0;
    double queueMaximum = 0;
    double previewMinimum = 0;  // no maximum; the preview takes the width the others leave
    double inspectorMinimum = 0;
    double inspectorIdeal = 0;
    double inspectorMaximum = 0;
    double dividers = 0;      // the two dividers together
    double splitMinimum = 0;  // preview + queue + inspector minimums + dividers

    friend bool operator==(const WorkspaceColumnLimits&, const WorkspaceColumnLimits&) = default;
};

// The queue column grows with the text size in two steps only (small, and every larger
// step); the inspector keeps its widths. The preview's minimum is lowered so that the window
// never needs more than the narrowest screen, down to 0 when even the side columns do not fit.
WorkspaceColumnLimits workspaceColumnLimits(TextSizeStep textSize, std::optional<double> narrowestScreenWidth);

}  // namespace quessel
