/*
 * Keeps posted steps, which any thread may add under stepsMutex_, apart from timers, which belong
 * to the scheduler's own thread and have no lock. The run methods drain the steps first, then fire
 * one due timer and look at the steps again, so what a timer posts runs before the next timer.
 * Waiting for other threads takes real time but leaves virtual time where it is.
 */
#include "support/ManualScheduler.h"

#include <cassert>

#include "tests/support/HangWatch.h"

namespace quessel::test {

using namespace std::chrono_literals;

ManualScheduler::ManualScheduler()
    : now_(ContinuousInstant(1000h))  // any instant: tests compare with now()
    , start_(now_)
    , wallStart_(std::chrono::sys_days(std::chrono::year(2024) / 5 / 17) + 9h)
{
}

ContinuousInstant ManualScheduler::now() const
{
    return now_;
}

bool ManualScheduler::isMainThread() const
{
    return std::this_thread::get_id() == mainThread_;
}

void ManualScheduler::post(std::function<void()> step)
{
    // Wake the waiters while still holding the lock: a test may destroy the scheduler as soon as
    // it sees the step, and a worker must not be inside notify_all() on a freed variable then.
    std::lock_guard lock(stepsMutex_);
    steps_.push_back(std::move(step));
    stepPosted_.notify_all();
}

TimerId ManualScheduler::startTimer(ContinuousInstant deadline, std::function<void()> fire)
{
    assert(isMainThread());
    // Ids only grow and are the second half of the timers_ key, so timers with equal deadlines
    // fire in the order they were started.
    TimerId timer = nextTimer_++;
    timers_.emplace(std::pair(deadline, timer), std::move(fire));
    deadlines_.emplace(timer, deadline);
    return timer;
}

void ManualScheduler::cancelTimer(TimerId timer)
{
    assert(isMainThread());
    auto found = deadlines_.find(timer);
    if (found == deadlines_.end())
        return;
    timers_.erase(std::pair(found->second, timer));
    deadlines_.erase(found);
}

bool ManualScheduler::runOneStep()
{
    std::function<void()> step;
    {
        std::lock_guard lock(stepsMutex_);
        if (steps_.empty())
            return false;
        // Taken out so that the step runs with the lock released: a step that posts another would
        // otherwise deadlock on stepsMutex_.
        step = std::move(steps_.front());
        steps_.pop_front();
    }
    step();
    return true;
}

bool ManualScheduler::fireOneTimerDueBy(ContinuousInstant instant)
{
    if (timers_.empty() || timers_.begin()->first.first > instant)
        return false;
    auto first = timers_.begin();
    // A deadline already past must not turn time back: at 10 ms, a timer due at 7 ms fires with
    // now() still 10 ms.
    now_ = std::max(now_, first->first.first);
    std::function<void()> fire = std::move(first->second);
    // Both entries go before the callback runs, so it may start or cancel timers itself.
    deadlines_.erase(first->first.second);
    timers_.erase(first);
    fire();
    return true;
}

void ManualScheduler::runUntilIdle()
{
    assert(isMainThread());
    while (runOneStep() || fireOneTimerDueBy(now_)) {
    }
}

void ManualScheduler::advance(std::chrono::nanoseconds duration)
{
    advanceTo(now_ + duration);
}

void ManualScheduler::advanceTo(ContinuousInstant instant)
{
    assert(isMainThread());
    runUntilIdle();
    // Timers started on the way count too: going from 0 to 10 ms, a timer at 4 ms that starts one
    // for 8 ms sees both fire before time reaches 10 ms.
    while (fireOneTimerDueBy(instant))
        runUntilIdle();
    now_ = std::max(now_, instant);
    runUntilIdle();
}

bool ManualScheduler::runUntil(const std::function<bool()>& condition)
{
    assert(isMainThread());
    HangWatch hang;
    for (;;) {
        runUntilIdle();
        if (condition())
            return true;
        std::unique_lock lock(stepsMutex_);
        while (!stepPosted_.wait_for(lock, hang.lookInterval(), [this] { return !steps_.empty(); })) {
            if (hang.hung())
                return false;
        }
        if (hang.hung())  // steps keep coming and the condition never holds
            return false;
    }
}

bool ManualScheduler::runUntilOrQuietFor(const std::function<bool()>& condition, std::chrono::milliseconds quiet)
{
    assert(isMainThread());
    for (;;) {
        runUntilIdle();
        if (condition())
            return true;
        std::unique_lock lock(stepsMutex_);
        if (!stepPosted_.wait_for(lock, quiet, [this] { return !steps_.empty(); }))
            break;
    }
    runUntilIdle();
    return condition();
}

std::size_t ManualScheduler::pendingTimerCount() const
{
    return timers_.size();
}

std::size_t ManualScheduler::pendingStepCount() const
{
    std::lock_guard lock(stepsMutex_);
    return steps_.size();
}

std::chrono::system_clock::time_point ManualScheduler::VirtualWallClock::now() const
{
    // After advance(90min) in all, this reads 10:30 UTC on 17 May 2024.
    return scheduler_.wallStart_
        + std::chrono::duration_cast<std::chrono::system_clock::duration>(scheduler_.now_ - scheduler_.start_);
}

}  // namespace quessel::test
