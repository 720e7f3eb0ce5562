#pragma once

#include "app/platform/ContinuousClock.h"
#include "app/platform/Scheduler.h"
#include "app/platform/Task.h"

#include <chrono>

namespace quessel {

namespace detail {

// Waits for a deadline of the continuous clock, with no tolerance; the task's cancellation
// wakes it early. Answers true when the deadline was reached, false when cut short.
class SleepAwaiter {
public:
    explicit SleepAwaiter(ContinuousInstant deadline);
    ~SleepAwaiter();
    SleepAwaiter(const SleepAwaiter&) = delete;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;

    bool await_ready() const;
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume();

private:
    void release();

    ContinuousInstant deadline_;
    Scheduler& scheduler_;
    TimerId timer_ = 0;
    brisane::CancellationRegistration wake_;
};

}  // namespace detail

// In a task: `co_await sleepFor(400ms)` answers true after the full time, false when the task
// was cancelled first (an already cancelled task does not sleep at all).
detail::SleepAwaiter sleepUntil(ContinuousInstant deadline);
detail::SleepAwaiter sleepFor(std::chrono::nanoseconds duration);

}  // namespace quessel
