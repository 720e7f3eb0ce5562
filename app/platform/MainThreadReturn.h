#pragma once

#include "app/platform/Task.h"

#include <functional>
#include <memory>

namespace quessel::detail {

// The way back to the main thread for something other than a resumption (a reference handed
// back, say) from work that a started task handed to another thread. post may be called from
// any thread; it posts to the task's scheduler only while the task may still be resumed, under
// the same guard as a resumption, and answers whether it did. Once the task finished or its
// owner let it go, the scheduler may be gone: nothing is posted, and `step` is left untouched
// with the caller (what it holds is not released here).
class MainThreadReturn {
public:
    explicit MainThreadReturn(TaskCore& task);
    bool post(std::function<void()>&& step) const;

private:
    std::weak_ptr<TaskCore> task_;
    Scheduler* scheduler_;
};

}  // namespace quessel::detail
