#pragma once

#include "app/platform/ContinuousClock.h"
#include "app/platform/Scheduler.h"
#include "app/platform/Task.h"

#include <memory>
#include <optional>

namespace quessel {

namespace detail {

// Races a started task's end against a deadline of the continuous clock; the first to happen
// answers, cancels the other, and resumes the waiter, once.
class FinishedAwaiter {
public:
    FinishedAwaiter(std::shared_ptr<TaskCore> task, ContinuousInstant deadline);
    ~FinishedAwaiter();
    FinishedAwaiter(const FinishedAwaiter&) = delete;
    FinishedAwaiter& operator=(const FinishedAwaiter&) = delete;

    bool await_ready();
    void await_suspend(std::coroutine_handle<> handle);
    bool await_resume() const { return *race_->answer; }

private:
    struct Race {
        std::optional<bool> answer;
        TimerId deadlineTimer = 0;
        std::uint64_t completionObserver = 0;
    };

    std::shared_ptr<TaskCore> task_;
    ContinuousInstant deadline_;
    Scheduler& scheduler_;
    std::shared_ptr<Race> race_ = std::make_shared<Race>();
};

}  // namespace detail

// In a task: `co_await finished(task, deadline)` answers true when the task has ended by the
// deadline (at once when it has ended already, whatever the deadline), false at the deadline
// when it runs on. The task itself is neither cancelled nor joined: its error stays its own.
// The waiting task's own cancellation does not cut the wait short.
template <typename T>
detail::FinishedAwaiter finished(const Task<T>& task, ContinuousInstant deadline)
{
    return detail::FinishedAwaiter(task.core().shared_from_this(), deadline);
}

}  // namespace quessel
