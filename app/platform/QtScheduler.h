#pragma once

#include "app/platform/Scheduler.h"

#include <memory>

namespace quessel {

// The program's scheduler on the Qt event loop: posted steps wait in a locked queue that an
// event descriptor hands to the main thread; timers follow the continuous clock through one
// CLOCK_BOOTTIME timer descriptor, so a thousand pending timers cost no thread and a sleep
// across a machine suspend still ends on time. Made on the main thread, with a
// QCoreApplication; it outlives the task runtime that uses it (whose worker threads post to it).
class QtScheduler final : public Scheduler {
public:
    QtScheduler();
    ~QtScheduler() override;
    QtScheduler(const QtScheduler&) = delete;
    QtScheduler& operator=(const QtScheduler&) = delete;

    ContinuousInstant now() const override;
    bool isMainThread() const override;
    void post(std::function<void()> step) override;
    TimerId startTimer(ContinuousInstant deadline, std::function<void()> fire) override;
    void cancelTimer(TimerId timer) override;

private:
    class Inbox;
    class Timers;
    std::unique_ptr<Inbox> inbox_;
    std::unique_ptr<Timers> timers_;
};

}  // namespace quessel
