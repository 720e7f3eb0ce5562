#include "app/platform/QtScheduler.h"

#include <QObject>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

namespace quessel {

// Steps posted from any thread wait here under a lock; an event descriptor wakes the main
// thread's event loop, which runs them in posting order. Only the lock and the descriptor pass
// between threads (no Qt object is made off the main thread), so ThreadSanitizer sees every
// hand-over.
class QtScheduler::Inbox {
public:
    Inbox()
        : descriptor_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
    {
        if (descriptor_ < 0)
            throw std::runtime_error("The scheduler could not create its event descriptor.");
        notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { runPosted(); });
    }

    ~Inbox()
    {
        notifier_.reset();
        ::close(descriptor_);
    }

    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }

    void post(std::function<void()> step)
    {
        {
            std::lock_guard lock(lock_);
            steps_.push_back(std::move(step));
            if (wakePending_)
                return;
            wakePending_ = true;
        }
        std::uint64_t one = 1;
        [[maybe_unused]] ssize_t ignored = ::write(descriptor_, &one, sizeof one);
    }

private:
    // Runs the steps posted before the wake-up was read; later ones wake the loop again.
    void runPosted()
    {
        std::uint64_t count = 0;
        [[maybe_unused]] ssize_t ignored = ::read(descriptor_, &count, sizeof count);
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard lock(lock_);
            batch.swap(steps_);
            wakePending_ = false;
        }
        for (std::function<void()>& step : batch) {
            step();
            step = nullptr;  // what a step holds goes with it
        }
    }

    int descriptor_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::thread::id mainThread_ = std::this_thread::get_id();
    std::mutex lock_;
    std::deque<std::function<void()>> steps_;
    bool wakePending_ = false;
};

// Pending timers ordered by (deadline, start order); the descriptor is armed for the earliest.
class QtScheduler::Timers {
public:
    Timers()
        : descriptor_(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        if (descriptor_ < 0)
            throw std::runtime_error("The scheduler could not create its timer.");
        notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { fireDue(); });
    }

    ~Timers()
    {
        notifier_.reset();
        ::close(descriptor_);
    }

    TimerId start(ContinuousInstant deadline, std::function<void()> fire)
    {
        TimerId timer = nextTimer_++;
        pending_.emplace(Key{deadline, timer}, std::move(fire));
        deadlines_.emplace(timer, deadline);
        arm();
        return timer;
    }

    void cancel(TimerId timer)
    {
        auto found = deadlines_.find(timer);
        if (found == deadlines_.end())
            return;
        pending_.erase(Key{found->second, timer});
        deadlines_.erase(found);
        arm();
    }

private:
    using Key = std::pair<ContinuousInstant, TimerId>;

    void fireDue()
    {
        std::uint64_t expirations = 0;
        [[maybe_unused]] ssize_t ignored = ::read(descriptor_, &expirations, sizeof expirations);
        while (!pending_.empty() && pending_.begin()->first.first <= ContinuousClock::now()) {
            auto first = pending_.begin();
            std::function<void()> fire = std::move(first->second);
            deadlines_.erase(first->first.second);
            pending_.erase(first);
            fire();  // may start or cancel timers
        }
        arm();
    }

    void arm()
    {
        itimerspec when{};
        if (!pending_.empty()) {
            // An absolute time of zero would disarm the descriptor: a deadline at or before the
            // clock's origin is due anyway, so one nanosecond stands for it.
            auto nanoseconds = std::max<std::int64_t>(pending_.begin()->first.first.time_since_epoch().count(), 1);
            when.it_value.tv_sec = static_cast<time_t>(nanoseconds / 1'000'000'000);
            when.it_value.tv_nsec = static_cast<long>(nanoseconds % 1'000'000'000);
        }
        ::timerfd_settime(descriptor_, TFD_TIMER_ABSTIME, &when, nullptr);
    }

    int descriptor_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::map<Key, std::function<void()>> pending_;
    std::unordered_map<TimerId, ContinuousInstant> deadlines_;
    TimerId nextTimer_ = 1;
};

QtScheduler::QtScheduler()
    : inbox_(std::make_unique<Inbox>())
    , timers_(std::make_unique<Timers>())
{
}

QtScheduler::~QtScheduler() = default;

ContinuousInstant QtScheduler::now() const
{
    return ContinuousClock::now();
}

bool QtScheduler::isMainThread() const
{
    return inbox_->isMainThread();
}

void QtScheduler::post(std::function<void()> step)
{
    inbox_->post(std::move(step));
}

TimerId QtScheduler::startTimer(ContinuousInstant deadline, std::function<void()> fire)
{
    assert(isMainThread());
    return timers_->start(deadline, std::move(fire));
}

void QtScheduler::cancelTimer(TimerId timer)
{
    assert(isMainThread());
    timers_->cancel(timer);
}

}  // namespace quessel
