#include "app/viewkit/MeterFraction.h"

#include <algorithm>
#include <cmath>

namespace quessel {

double estimateMeterFraction(MeterClock::time_point now, std::optional<MeterClock::time_point> start,
                             double estimateSeconds)
{
    constexpr double cap = 0.9;
    if (!start || estimateSeconds <= 0)
        return 0;
    const double elapsed = std::max(std::chrono::duration<double>(now - *start).count(), 0.0);
    const double fraction = elapsed / estimateSeconds * cap;
    // An estimate that is not a number gives a fraction that is not one: it counts as full.
    return fraction < cap ? fraction : cap;
}

bool renderMeterShowsBar(MeterClock::time_point now, MeterClock::time_point start)
{
    return now - start >= renderMeterDelay;
}

}  // namespace quessel
