#pragma once

#include "app/platform/WorkerPool.h"

namespace quessel {

class Scheduler;

// The two worker pools of blocking service calls. Interactive calls (preview renders,
// analyses, measurements) never wait behind background calls (thumbnails, positives, store
// lookups), however many of those are queued.
enum class WorkerLane { interactive, background };

struct WorkerPoolSizes {
    int interactive = 4;
    int background = 4;

    // Most calls spend their time waiting on a service's own queues, so the pools are sized to
    // keep those queues fed rather than to the processors alone: the background pool matches
    // the light decode lanes (processors less two, at least four), the interactive pool serves
    // the few interactive calls that can run at once.
    static WorkerPoolSizes forThisMachine();
};

// What every task of the program shares: the scheduler of the main thread and the worker
// pools. Made once by the program (or a test), before every TaskOwner that uses it, and
// destroyed after them; the scheduler outlives it.
class TaskRuntime {
public:
    explicit TaskRuntime(Scheduler& scheduler, WorkerPoolSizes sizes = WorkerPoolSizes::forThisMachine());
    ~TaskRuntime();  // waits for the blocking calls still running; drops those not started
    TaskRuntime(const TaskRuntime&) = delete;
    TaskRuntime& operator=(const TaskRuntime&) = delete;

    Scheduler& scheduler() const { return scheduler_; }
    WorkerPool& pool(WorkerLane lane);

private:
    Scheduler& scheduler_;
    WorkerPool interactive_;
    WorkerPool background_;
};

}  // namespace quessel
