/*
 * Scales the report sheet's sizes and bounds its list height.
 */
#include "app/queue/FilmBaseReportSheetMetrics.h"

#include <algorithm>
#include <cstddef>

#include "app/viewkit/ControlMetrics.h"

namespace quessel {

FilmBaseReportSheetMetrics filmBaseReportSheetMetrics(TextSizeStep step)
{
    const double s = textSizeScale(step);
    // Positional, so the values must stay in the struct's field order.
    return {20 * s, 460 * s, 13 * s, 10 * s, 12 * s, 6 * s, 4 * s, 8 * s, 3 * s, 42 * s};
}

int filmBaseReportVisibleRows(std::size_t skipCount)
{
    return static_cast<int>(std::clamp<std::size_t>(skipCount, 1, 5));
}

}  // namespace quessel
