#pragma once

// Task<T>: main-thread work written as a coroutine. See app/platform/Tasks.h for the whole
// runtime and how to use it.

#include "Brisane/io/CancellationToken.h"

#include <cassert>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace quessel {

class Scheduler;
class TaskOwner;
class TaskRuntime;
template <typename T = void>
class Task;

namespace detail {

// What a task is, whatever its result type: its coroutine frame, how it runs, its cancellation
// and its end. Everything but the cancellation token belongs to the main thread.
class TaskCore : public std::enable_shared_from_this<TaskCore> {
public:
    TaskCore() = default;
    virtual ~TaskCore();  // destroys a frame that is still there; logs an error nobody awaited
    TaskCore(const TaskCore&) = delete;
    TaskCore& operator=(const TaskCore&) = delete;

    // From the coroutine's promise.
    void adoptFrame(std::coroutine_handle<> frame) { frame_ = frame; }
    void storeError(std::exception_ptr error) { error_ = std::move(error); }
    std::coroutine_handle<> bodyEnded() noexcept;  // where control goes when the body has ended

    // A task runs either as a task of its own, started by an owner (its first step is
    // queued), or inside the task that awaits it, at once, as part of that task.
    void start(TaskOwner& owner);
    std::coroutine_handle<> runInside(std::coroutine_handle<> awaiting);
    bool isStarted() const { return mode_ == Mode::started; }
    bool isInline() const { return mode_ == Mode::inlined; }

    bool isDone() const { return done_; }
    const brisane::CancellationToken& token() const { return token_; }
    TaskRuntime& runtime() const;  // of a started task
    void rethrowIfFailed() const;

    // A started task waits at one suspension at a time. Each has its own number, so a
    // resumption that comes late (the other side of a race, or after the owner destroyed the
    // task) finds it is stale and does nothing.
    std::uint64_t beginSuspension();
    void resumeIfSuspendedAt(std::uint64_t suspension, std::coroutine_handle<> handle);

    // Observers run on the main thread when a started task's body ends, in registration order.
    std::uint64_t observeCompletion(std::function<void()> observer);
    void stopObserving(std::uint64_t observer);
    void markJoined() { joined_ = true; }  // someone awaits the result: an error is theirs

    // The owner's end: the frame is destroyed where it waits, and the token cancelled (see .cpp).
    void abandon();

private:
    enum class Mode { unstarted, inlined, started };

    void finish();

    Mode mode_ = Mode::unstarted;
    std::coroutine_handle<> frame_;
    std::coroutine_handle<> awaiting_;  // inline: the coroutine to go on with at the end
    TaskOwner* owner_ = nullptr;
    TaskRuntime* runtime_ = nullptr;
    brisane::CancellationToken token_;
    std::exception_ptr error_;
    bool bodyEnded_ = false;
    bool done_ = false;
    bool joined_ = false;
    std::uint64_t suspension_ = 0;
    std::uint64_t lastSuspension_ = 0;
    std::uint64_t lastObserver_ = 0;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> observers_;
};

// The started task whose step runs now on this thread; asserts there is one.
TaskCore& runningTask();
bool isInsideTask();

// Where a started task waits. Copies are cheap; resumeLater may be called from any thread and
// by several racers: the first resumption that runs wins, the others find it stale.
class Suspension {
public:
    Suspension(TaskCore& task, std::coroutine_handle<> handle);
    void resumeLater() const;

private:
    std::weak_ptr<TaskCore> task_;
    std::uint64_t suspension_;
    std::coroutine_handle<> handle_;
    Scheduler* scheduler_;
};

template <typename T>
struct TaskResult {
    std::optional<T> value;
};
template <>
struct TaskResult<void> {};

template <typename T>
class TaskState final : public TaskCore, public TaskResult<T> {};

template <typename T>
class PromiseBase {
public:
    std::suspend_always initial_suspend() noexcept { return {}; }

    auto final_suspend() noexcept
    {
        struct BodyEnd {
            TaskCore* task;
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<>) noexcept { return task->bodyEnded(); }
            void await_resume() noexcept {}
        };
        return BodyEnd{state_};
    }

    void unhandled_exception() noexcept { state_->storeError(std::current_exception()); }

protected:
    template <typename Promise>
    Task<T> makeTask(Promise& promise)
    {
        auto state = std::make_shared<TaskState<T>>();
        state->adoptFrame(std::coroutine_handle<Promise>::from_promise(promise));
        state_ = state.get();
        return Task<T>(std::move(state));
    }

    TaskState<T>* state_ = nullptr;  // owns the frame this promise lives in
};

template <typename T>
class Promise final : public PromiseBase<T> {
public:
    Task<T> get_return_object() { return this->makeTask(*this); }
    template <typename Value>
    void return_value(Value&& value)
    {
        this->state_->value.emplace(std::forward<Value>(value));
    }
};

template <>
class Promise<void> final : public PromiseBase<void> {
public:
    Task<void> get_return_object();  // defined below, once Task is complete
    void return_void() noexcept {}
};

// `co_await task`: runs an unstarted task inside the awaiting one, or waits for a started one
// to end; then gives its value or rethrows its exception.
template <typename T>
class TaskAwaiter {
public:
    explicit TaskAwaiter(std::shared_ptr<TaskState<T>> task)
        : task_(std::move(task))
    {
    }
    ~TaskAwaiter()
    {
        if (observer_ != 0 && !task_->isDone())
            task_->stopObserving(observer_);
    }
    TaskAwaiter(const TaskAwaiter&) = delete;
    TaskAwaiter& operator=(const TaskAwaiter&) = delete;

    bool await_ready() const noexcept { return task_->isStarted() && task_->isDone(); }

    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting)
    {
        if (!task_->isStarted())
            return task_->runInside(awaiting);
        assert(task_.get() != &runningTask() && "a task cannot wait for itself");
        Suspension suspension(runningTask(), awaiting);
        observer_ = task_->observeCompletion([suspension] { suspension.resumeLater(); });
        task_->markJoined();
        return std::noop_coroutine();
    }

    T await_resume()
    {
        task_->markJoined();
        task_->rethrowIfFailed();
        if constexpr (!std::is_void_v<T>) {
            if (task_->isInline())
                return std::move(*task_->value);
            if constexpr (std::is_copy_constructible_v<T>) {
                return *task_->value;  // every waiter of a started task gets its own copy
            } else {
                assert(false && "a task with a move-only result can only be awaited inline");
                std::terminate();
            }
        }
    }

private:
    std::shared_ptr<TaskState<T>> task_;
    std::uint64_t observer_ = 0;
};

}  // namespace detail

// A piece of main-thread work: a coroutine returning Task<T>, and the handle of that work.
// Handles are copies of one task and compare equal when they are the same task. Calling the
// coroutine runs nothing yet; the task then either runs as a task of its own
// (TaskOwner::start) or inside the task that awaits it (`co_await`), where it shares that
// task's cancellation. Main thread only, except cancel() and isCancelled().
template <typename T>
class [[nodiscard]] Task {
public:
    using promise_type = detail::Promise<T>;

    // Asks the task to stop: cancels its token and cuts a sleep short. The body decides where
    // it stops (thisTask::isCancelled()); nothing is aborted from outside.
    void cancel() const { state_->token().cancel(); }
    bool isCancelled() const { return state_->token().isCancelled(); }
    bool isDone() const { return state_->isDone(); }  // its body has ended (value or error)

    friend bool operator==(const Task&, const Task&) = default;

    detail::TaskAwaiter<T> operator co_await() const { return detail::TaskAwaiter<T>(state_); }

    // For the runtime.
    detail::TaskCore& core() const { return *state_; }

private:
    template <typename>
    friend class detail::PromiseBase;

    explicit Task(std::shared_ptr<detail::TaskState<T>> state)
        : state_(std::move(state))
    {
    }

    std::shared_ptr<detail::TaskState<T>> state_;
};

inline Task<void> detail::Promise<void>::get_return_object()
{
    return makeTask(*this);
}

// The task whose body is running: its code asks these at the points where it checks.
namespace thisTask {

bool isCancelled();
// A copy of the running task's token, to hand to a service call.
brisane::CancellationToken cancellationToken();

}  // namespace thisTask

}  // namespace quessel
