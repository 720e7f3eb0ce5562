/*
 * Scales the queue and preview widths by a text size factor and keeps the inspector's fixed. The
 * preview's minimum is then cut to the room a given screen leaves beside the other two minimums,
 * and splitMinimum is summed from the result.
 */
#include "app/shell/WorkspaceColumnLimits.h"

#include <algorithm>
#include <cmath>

namespace quessel {

namespace {

constexpr double inspectorMinimumWidth = 375;
constexpr double inspectorMaximumWidth = 620;
constexpr double dividerWidths = 2;

double columnScale(TextSizeStep textSize)
{
    return textSize == TextSizeStep::small ? 1.15 : 1.3;
}

}  // namespace

WorkspaceColumnLimits workspaceColumnLimits(TextSizeStep textSize, std::optional<double> narrowestScreenWidth)
{
    const double s = columnScale(textSize);
    WorkspaceColumnLimits limits;
    limits.queueMinimum = 220 * s;
    limits.queueIdeal = 260 * s;
    limits.queueMaximum = 420 * s;
    limits.inspectorMinimum = inspectorMinimumWidth;
    limits.inspectorIdeal = inspectorMinimumWidth;
    limits.inspectorMaximum = inspectorMaximumWidth;
    limits.dividers = dividerWidths;

    const double base = 640 * s;
    double preview = base;
    if (narrowestScreenWidth) {
        // At the small step on a 1280-point screen, 1280 - 253 - 375 - 2 leaves 650, under the
        // base of 736, so splitMinimum comes to exactly 1280.
        preview = std::min(*narrowestScreenWidth - limits.queueMinimum - inspectorMinimumWidth - dividerWidths, base);
        if (!(preview >= 0))  // negative, or not a number
            preview = 0;
    }
    limits.previewMinimum = preview;
    limits.splitMinimum = preview + limits.queueMinimum + inspectorMinimumWidth + dividerWidths;
    return limits;
}

}  // namespace quessel
