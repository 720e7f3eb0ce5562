#pragma once

#include <chrono>

namespace quessel {

// The continuous clock: monotonic, and it keeps counting while the machine sleeps
// (CLOCK_BOOTTIME; std::chrono::steady_clock stops during suspend). Deadlines, sleeps and
// timers of the task runtime are instants of this clock. Code that needs the current instant
// asks its Scheduler (Scheduler::now), so tests can run on virtual time.
struct ContinuousClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ContinuousClock>;
    static constexpr bool is_steady = true;

    static time_point now() noexcept;
};

using ContinuousInstant = ContinuousClock::time_point;

}  // namespace quessel
