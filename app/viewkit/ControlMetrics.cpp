/*
 * Turns a text size into one factor and multiplies the base measures by it, so they grow in
 * proportion: at medium, the 28-point control height becomes 36.4.
 */
#include "app/viewkit/ControlMetrics.h"

namespace quessel {

double textSizeScale(TextSizeStep step)
{
    switch (step) {
    case TextSizeStep::small: return 1.15;
    case TextSizeStep::medium: return 1.3;
    case TextSizeStep::large: return 1.5;
    case TextSizeStep::extraLarge: return 1.75;
    }
    // Reached only by a value outside the enumerators.
    return 1.15;
}

ControlMetrics controlMetrics(TextSizeStep step)
{
    const double s = textSizeScale(step);
    ControlMetrics metrics;
    metrics.labelFontSize = 13 * s;
    metrics.actionSidePadding = 10 * s;
    metrics.actionVerticalPadding = 4 * s;
    metrics.rowSidePadding = 8 * s;
    metrics.rowVerticalPadding = 6 * s;
    metrics.minimumControlHeight = 28 * s;
    return metrics;
}

}  // namespace quessel
