#pragma once

#include "app/platform/Task.h"

#include <cstddef>
#include <memory>
#include <unordered_map>

namespace quessel {

// Holds the started tasks of one object (the workspace model, a window) and ends them with it:
// destroying the owner destroys every task that is still waiting, where it waits, and cancels
// it (what it handed to workers and queues stops at its next check); results that arrive later
// from worker threads or timers find nothing to resume. Main thread only. Destroy the owner before the runtime, and never from inside one of
// its own tasks.
class TaskOwner {
public:
    explicit TaskOwner(TaskRuntime& runtime);
    ~TaskOwner();
    TaskOwner(const TaskOwner&) = delete;
    TaskOwner& operator=(const TaskOwner&) = delete;

    // Starts the task: its first step runs after this call returns (so the caller can store
    // the handle first). Returns the handle.
    template <typename T>
    Task<T> start(Task<T> task)
    {
        task.core().start(*this);
        return task;
    }

    TaskRuntime& runtime() const { return runtime_; }
    std::size_t unfinishedTaskCount() const { return tasks_.size(); }

private:
    friend class detail::TaskCore;
    void adopt(std::shared_ptr<detail::TaskCore> task);
    void forget(detail::TaskCore& task);

    TaskRuntime& runtime_;
    std::unordered_map<detail::TaskCore*, std::shared_ptr<detail::TaskCore>> tasks_;
    bool ending_ = false;
};

}  // namespace quessel
