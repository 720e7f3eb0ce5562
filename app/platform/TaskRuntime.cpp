/*
 * Sizes the two pools of blocking calls from the active processor count and hands out the one that
 * matches a lane.
 */
#include "app/platform/TaskRuntime.h"

#include "Brisane/platform/SerialQueue.h"

#include <algorithm>

namespace quessel {

WorkerPoolSizes WorkerPoolSizes::forThisMachine()
{
    int processors = brisane::activeProcessorCount();
    // With 12 processors this gives 6 and 10 threads; with 6 or fewer, both get 4.
    return {.interactive = std::max(4, processors / 2), .background = std::max(4, processors - 2)};
}

TaskRuntime::TaskRuntime(Scheduler& scheduler, WorkerPoolSizes sizes)
    : scheduler_(scheduler)
    , interactive_("q.interactive", sizes.interactive)
    , background_("q.background", sizes.background)
{
}

TaskRuntime::~TaskRuntime() = default;

WorkerPool& TaskRuntime::pool(WorkerLane lane)
{
    return lane == WorkerLane::interactive ? interactive_ : background_;
}

}  // namespace quessel
