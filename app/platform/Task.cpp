#include "app/platform/Task.h"
#include "app/platform/MainThreadReturn.h"

#include "app/platform/Scheduler.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/TaskRuntime.h"

#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/Logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>
#include <unordered_set>

namespace quessel::detail {

namespace {

thread_local TaskCore* runningTaskCore = nullptr;

// The started tasks that may still be resumed: from its start until it finishes or its owner
// lets it go. A resumption is posted to the task's scheduler only under this guard and only for
// a task in the set; the owner lets its tasks go before the runtime and the scheduler end, so a
// library queue item that ends later (its queue lives as long as the process) can neither post
// to a scheduler that is gone nor be halfway through a post while it goes. Made once and never
// destroyed: queue threads may still resume during the program's exit.
class ResumableTasks {
public:
    static ResumableTasks& shared()
    {
        static ResumableTasks* const tasks = new ResumableTasks;
        return *tasks;
    }

    void add(const TaskCore& task)
    {
        std::lock_guard lock(mutex_);
        tasks_.insert(&task);
    }

    void remove(const TaskCore& task)
    {
        std::lock_guard lock(mutex_);
        tasks_.erase(&task);
    }

    // Runs `post` while the task may still be resumed, and holds its owner's end off meanwhile.
    template <typename Post>
    void postIfResumable(const TaskCore& task, Post&& post)
    {
        std::lock_guard lock(mutex_);
        if (tasks_.contains(&task))
            post();
    }

private:
    std::mutex mutex_;
    std::unordered_set<const TaskCore*> tasks_;
};

// An error nobody awaited would vanish: it is logged when the last handle of its task goes.
// A cancellation is a quiet end.
void logUnjoinedError(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const brisane::CancellationError&) {
    } catch (const std::exception& failure) {
        brisane::logger(brisane::applicationLogSubsystem, "tasks")
            ->error("A task ended with an error nobody awaited: {}", failure.what());
    } catch (...) {
        brisane::logger(brisane::applicationLogSubsystem, "tasks")
            ->error("A task ended with an unknown error nobody awaited");
    }
}

}  // namespace

TaskCore::~TaskCore()
{
    if (frame_)
        frame_.destroy();
    if (error_ && !joined_ && mode_ == Mode::started)
        logUnjoinedError(error_);
}

std::coroutine_handle<> TaskCore::bodyEnded() noexcept
{
    if (mode_ == Mode::inlined) {
        done_ = true;
        return awaiting_;
    }
    bodyEnded_ = true;  // the step driver finishes the task once control is back with it
    return std::noop_coroutine();
}

void TaskCore::start(TaskOwner& owner)
{
    assert(mode_ == Mode::unstarted && "a task starts once, and not after it was awaited inline");
    mode_ = Mode::started;
    owner_ = &owner;
    runtime_ = &owner.runtime();
    owner.adopt(shared_from_this());
    ResumableTasks::shared().add(*this);
    // The first step is queued: it runs after the code that started the task has stored the handle.
    Suspension(*this, frame_).resumeLater();
}

std::coroutine_handle<> TaskCore::runInside(std::coroutine_handle<> awaiting)
{
    assert(mode_ == Mode::unstarted && "an unstarted task is awaited once");
    mode_ = Mode::inlined;
    awaiting_ = awaiting;
    return frame_;
}

TaskRuntime& TaskCore::runtime() const
{
    assert(runtime_ != nullptr && "only a started task has a runtime");
    return *runtime_;
}

void TaskCore::rethrowIfFailed() const
{
    if (error_)
        std::rethrow_exception(error_);
}

std::uint64_t TaskCore::beginSuspension()
{
    assert(suspension_ == 0 && "a task waits at one point at a time");
    suspension_ = ++lastSuspension_;
    return suspension_;
}

void TaskCore::resumeIfSuspendedAt(std::uint64_t suspension, std::coroutine_handle<> handle)
{
    if (suspension_ != suspension || !frame_)
        return;
    assert(runtime_->scheduler().isMainThread() && "tasks run on the main thread only");
    suspension_ = 0;
    std::shared_ptr<TaskCore> keepAlive = shared_from_this();
    TaskCore* outer = std::exchange(runningTaskCore, this);
    handle.resume();
    runningTaskCore = outer;
    if (bodyEnded_)
        finish();
}

std::uint64_t TaskCore::observeCompletion(std::function<void()> observer)
{
    observers_.emplace_back(++lastObserver_, std::move(observer));
    return lastObserver_;
}

void TaskCore::stopObserving(std::uint64_t observer)
{
    std::erase_if(observers_, [observer](const auto& entry) { return entry.first == observer; });
}

void TaskCore::finish()
{
    std::shared_ptr<TaskCore> keepAlive = shared_from_this();  // the owner may hold the last reference
    done_ = true;
    ResumableTasks::shared().remove(*this);
    std::exchange(frame_, {}).destroy();
    auto observers = std::exchange(observers_, {});
    for (auto& [id, observer] : observers)
        observer();
    if (TaskOwner* owner = std::exchange(owner_, nullptr))
        owner->forget(*this);
}

void TaskCore::abandon()
{
    ResumableTasks::shared().remove(*this);
    owner_ = nullptr;
    suspension_ = 0;
    observers_.clear();
    if (frame_)
        std::exchange(frame_, {}).destroy();
    // Work the task handed to a worker or a queue holds a copy of its token: told to stop, it
    // ends at its next check instead of running to its end for nobody (during the program's
    // exit too). The frame went first, so no action it registered runs.
    token_.cancel();
}

TaskCore& runningTask()
{
    assert(runningTaskCore != nullptr && "only the body of a started task can do this");
    return *runningTaskCore;
}

bool isInsideTask()
{
    return runningTaskCore != nullptr;
}

Suspension::Suspension(TaskCore& task, std::coroutine_handle<> handle)
    : task_(task.weak_from_this())
    , suspension_(task.beginSuspension())
    , handle_(handle)
    , scheduler_(&task.runtime().scheduler())
{
}

void Suspension::resumeLater() const
{
    // A task that finished, or ended with its owner, has nothing to resume, and the scheduler it
    // ran on may be gone with the owner: a queue item that outlives the model must not post there.
    std::shared_ptr<TaskCore> waiting = task_.lock();
    if (!waiting)
        return;
    ResumableTasks::shared().postIfResumable(*waiting, [&] {
        scheduler_->post([task = task_, suspension = suspension_, handle = handle_] {
            if (std::shared_ptr<TaskCore> waiting = task.lock())
                waiting->resumeIfSuspendedAt(suspension, handle);
        });
    });
}

MainThreadReturn::MainThreadReturn(TaskCore& task)
    : task_(task.weak_from_this())
    , scheduler_(&task.runtime().scheduler())
{
}

bool MainThreadReturn::post(std::function<void()>&& step) const
{
    std::shared_ptr<TaskCore> waiting = task_.lock();
    if (!waiting)
        return false;
    bool posted = false;
    ResumableTasks::shared().postIfResumable(*waiting, [&] {
        scheduler_->post(std::move(step));
        posted = true;
    });
    return posted;
}

}  // namespace quessel::detail

namespace quessel::thisTask {

bool isCancelled()
{
    return detail::runningTask().token().isCancelled();
}

brisane::CancellationToken cancellationToken()
{
    return detail::runningTask().token();
}

}  // namespace quessel::thisTask
