/*
 * Subtracts the scroll bar from the measured width: 300 less 17 gives 283, while 10 less 17 gives
 * 0.
 */
#include "app/inspector/InspectorContentWidth.h"

#include <algorithm>

namespace quessel {

std::optional<double> inspectorContentColumnWidth(double scrollColumnWidth, bool usesLegacyScrollers,
                                                  double legacyScrollerWidth)
{
    if (!usesLegacyScrollers || scrollColumnWidth <= 0)
        return std::nullopt;
    return std::max(0.0, scrollColumnWidth - legacyScrollerWidth);
}

}  // namespace quessel
