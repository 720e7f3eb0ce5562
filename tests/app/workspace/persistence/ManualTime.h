#pragma once

// Time that tests move by hand: a wall clock that stands until it is set, and delayed calls
// that run only when the test says their time has come.
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "app/platform/WallClock.h"

namespace quessel::test {

class ManualWallClock final : public WallClock {
public:
    explicit ManualWallClock(std::chrono::system_clock::time_point instant = std::chrono::sys_seconds{
                                 std::chrono::seconds{1'700'000'000}})
        : ticks_(instant.time_since_epoch().count())
    {
    }

    std::chrono::system_clock::time_point now() const override
    {
        return std::chrono::system_clock::time_point(std::chrono::system_clock::duration(ticks_.load()));
    }
    void set(std::chrono::system_clock::time_point instant) { ticks_ = instant.time_since_epoch().count(); }
    void advance(std::chrono::system_clock::duration by) { ticks_ += by.count(); }

private:
    std::atomic<std::chrono::system_clock::duration::rep> ticks_;
};

// Stands in for a timer: records each delayed call, and runs them when told to.
class ManualDelays {
public:
    auto submitter()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            std::lock_guard lock(mutex_);
            pending_.emplace_back(delay, std::move(fire));
            requested_.push_back(delay);
        };
    }

    // Every delay asked for so far, run or not.
    std::vector<std::chrono::milliseconds> requested() const
    {
        std::lock_guard lock(mutex_);
        return requested_;
    }
    std::size_t pendingCount() const
    {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }
    // Lets the time of every pending call come: runs them, in the order they were asked for.
    void elapse()
    {
        std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> due;
        {
            std::lock_guard lock(mutex_);
            due.swap(pending_);
        }
        for (auto& [delay, fire] : due)
            fire();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> pending_;
    std::vector<std::chrono::milliseconds> requested_;
};

}  // namespace quessel::test
