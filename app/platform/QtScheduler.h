#pragma once

#include "app/platform/Scheduler.h"

#include <memory>

namespace quessel {

// The program's scheduler: steps are queued invocations on the Qt main thread; timers follow
// the continuous clock through one CLOCK_BOOTTIME timer descriptor watched by the event loop,
// so a thousand pending timers cost no thread and a sleep across a machine suspend still ends
// on time. Made on the main thread, with a QCoreApplication; it outlives the task runtime
// that uses it (whose worker threads post to it).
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
    struct Inbox;
    class Timers;
    std::unique_ptr<Inbox> inbox_;
    std::unique_ptr<Timers> timers_;
};

}  // namespace quessel
