#pragma once

#include "app/platform/ContinuousClock.h"

#include <cstdint>
#include <functional>

namespace quessel {

using TimerId = std::uint64_t;  // 0 is never a timer

// Where the task runtime's steps run: the main thread, one step at a time, and the continuous
// clock its timers follow. QtScheduler drives the program; tests drive a manual scheduler with
// virtual time.
class Scheduler {
public:
    virtual ~Scheduler() = default;

    // The current instant of the continuous clock (virtual time in tests).
    virtual ContinuousInstant now() const = 0;
    virtual bool isMainThread() const = 0;

    // Any thread: runs `step` on the main thread after the step running now, in posting order.
    virtual void post(std::function<void()> step) = 0;

    // Main thread: runs `fire` on the main thread once now() has reached `deadline` (no
    // tolerance). Timers with the same deadline fire in the order they were started.
    virtual TimerId startTimer(ContinuousInstant deadline, std::function<void()> fire) = 0;
    // Main thread: the timer will not fire. A timer that fired already, or 0, is ignored.
    virtual void cancelTimer(TimerId timer) = 0;
};

}  // namespace quessel
