/*
 * Suspends the running task until a timer or its token's cancellation posts the resumption; both
 * use one suspension, so whichever runs second finds it stale.
 */
#include "app/platform/Sleep.h"

#include "app/platform/TaskRuntime.h"

namespace quessel {

namespace detail {

SleepAwaiter::SleepAwaiter(ContinuousInstant deadline)
    : deadline_(deadline)
    , scheduler_(runningTask().runtime().scheduler())
{
}

SleepAwaiter::~SleepAwaiter()
{
    release();
}

bool SleepAwaiter::await_ready() const
{
    return thisTask::isCancelled() || scheduler_.now() >= deadline_;
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    Suspension suspension(runningTask(), handle);
    timer_ = scheduler_.startTimer(deadline_, [suspension] { suspension.resumeLater(); });
    // A cancel action runs on the cancelling thread: it only posts.
    wake_ = runningTask().token().onCancel([suspension] { suspension.resumeLater(); });
}

bool SleepAwaiter::await_resume()
{
    release();
    // The clock decides, not which side woke the task: with a 5 s deadline, resuming at 3 s
    // answers false, while a cancelled task that resumes at 5 s or later still answers true.
    return scheduler_.now() >= deadline_;
}

void SleepAwaiter::release()
{
    // Runs from await_resume and again from the destructor; the zeroed id makes the second call
    // skip the timer.
    if (timer_ != 0)
        scheduler_.cancelTimer(std::exchange(timer_, 0));
    wake_.reset();
}

}  // namespace detail

detail::SleepAwaiter sleepUntil(ContinuousInstant deadline)
{
    return detail::SleepAwaiter(deadline);
}

detail::SleepAwaiter sleepFor(std::chrono::nanoseconds duration)
{
    return detail::SleepAwaiter(detail::runningTask().runtime().scheduler().now() + duration);
}

}  // namespace quessel
