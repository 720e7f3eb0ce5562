/*
 * Reads CLOCK_BOOTTIME, which on Linux keeps counting while the system is suspended, unlike
 * CLOCK_MONOTONIC.
 */
#include "app/platform/ContinuousClock.h"

#include <time.h>

namespace quessel {

ContinuousClock::time_point ContinuousClock::now() noexcept
{
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return time_point(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
}

}  // namespace quessel
