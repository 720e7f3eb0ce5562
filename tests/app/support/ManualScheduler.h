#pragma once

#include "app/platform/Scheduler.h"
#include "app/platform/WallClock.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace quessel::test {

// A scheduler on virtual time for tests: steps run only when the test says so, on the thread
// that made the scheduler, and time moves only by advance(). Its wall clock moves with it.
class ManualScheduler final : public Scheduler {
public:
    ManualScheduler();

    ContinuousInstant now() const override;
    bool isMainThread() const override;
    void post(std::function<void()> step) override;  // any thread
    TimerId startTimer(ContinuousInstant deadline, std::function<void()> fire) override;
    void cancelTimer(TimerId timer) override;

    // Runs posted steps, and timers due at now(), until nothing is left to run; time stands still.
    void runUntilIdle();
    // Moves time forward, firing timers in deadline order at their own instants and running the
    // steps each one leads to, and ends at now() + duration.
    void advance(std::chrono::nanoseconds duration);
    void advanceTo(ContinuousInstant instant);
    // Runs steps, waiting for those that other threads post (worker results), until the
    // condition holds; time stands still. The condition is looked at after each batch of steps,
    // so it must become true through a posted step. False when the work hangs first
    // (tests/support/HangWatch.h): never for a slow run.
    bool runUntil(const std::function<bool()>& condition);
    // The same, false when nothing has been posted for `quiet` of real time (the condition is
    // looked at once more first): for a test that moves the clock on while other threads are quiet.
    bool runUntilOrQuietFor(const std::function<bool()>& condition, std::chrono::milliseconds quiet);

    std::size_t pendingTimerCount() const;
    std::size_t pendingStepCount() const;
    const WallClock& wallClock() const { return wallClock_; }

private:
    class VirtualWallClock final : public WallClock {
    public:
        explicit VirtualWallClock(const ManualScheduler& scheduler)
            : scheduler_(scheduler)
        {
        }
        std::chrono::system_clock::time_point now() const override;

    private:
        const ManualScheduler& scheduler_;
    };

    bool runOneStep();
    bool fireOneTimerDueBy(ContinuousInstant instant);

    std::thread::id mainThread_ = std::this_thread::get_id();
    ContinuousInstant now_;
    ContinuousInstant start_;
    std::chrono::system_clock::time_point wallStart_;
    VirtualWallClock wallClock_{*this};

    mutable std::mutex stepsMutex_;
    std::condition_variable stepPosted_;
    std::deque<std::function<void()>> steps_;

    std::map<std::pair<ContinuousInstant, TimerId>, std::function<void()>> timers_;
    std::unordered_map<TimerId, ContinuousInstant> deadlines_;
    TimerId nextTimer_ = 1;
};

}  // namespace quessel::test
