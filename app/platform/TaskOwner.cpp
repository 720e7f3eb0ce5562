#include "app/platform/TaskOwner.h"

#include "app/platform/Scheduler.h"
#include "app/platform/TaskRuntime.h"

namespace quessel {

TaskOwner::TaskOwner(TaskRuntime& runtime)
    : runtime_(runtime)
{
}

TaskOwner::~TaskOwner()
{
    assert(runtime_.scheduler().isMainThread());
    assert((!detail::isInsideTask() || !tasks_.contains(&detail::runningTask()))
           && "an owner cannot be destroyed by one of its own tasks");
    ending_ = true;
    // Frames may hold handles of each other; every task stays referenced here until all
    // frames are gone.
    auto tasks = std::exchange(tasks_, {});
    for (auto& [core, task] : tasks)
        task->abandon();
}

void TaskOwner::adopt(std::shared_ptr<detail::TaskCore> task)
{
    assert(!ending_ && "no task starts while its owner ends");
    detail::TaskCore* key = task.get();
    tasks_.emplace(key, std::move(task));
}

void TaskOwner::forget(detail::TaskCore& task)
{
    tasks_.erase(&task);
}

}  // namespace quessel
