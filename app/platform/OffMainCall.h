#pragma once

#include "app/platform/Task.h"

#include "Brisane/io/CancellationError.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace quessel::detail {

// What a blocking call does when its task is cancelled while it runs.
enum class OnCancel {
    waitForCall,   // the task waits for the call's value or exception
    resumeAtOnce,  // the task resumes at once with brisane::CancellationError; the late result is dropped
};

// Where an off-main call leaves its result: written by the thread that ran the call, read on
// the main thread only after the resumption that thread posted (or never, when dropped).
template <typename R>
struct CallOutcome {
    std::optional<R> value;
    std::exception_ptr error;
};
template <>
struct CallOutcome<void> {
    std::exception_ptr error;
};

// The awaiter of a call run off the main thread: `submit` hands a job to a worker pool or a
// serial queue, the job runs the call there and posts the task's resumption.
template <typename R>
class OffMainCall {
public:
    using Submit = std::function<void(std::function<void()>)>;
    using Call = std::function<R(const brisane::CancellationToken&)>;

    OffMainCall(Submit submit, Call call, OnCancel onCancel)
        : submit_(std::move(submit))
        , call_(std::move(call))
        , onCancel_(onCancel)
    {
    }
    OffMainCall(const OffMainCall&) = delete;
    OffMainCall& operator=(const OffMainCall&) = delete;

    // A call that would be dropped on cancellation does not even start for a cancelled task.
    bool await_ready() const { return onCancel_ == OnCancel::resumeAtOnce && thisTask::isCancelled(); }

    void await_suspend(std::coroutine_handle<> handle)
    {
        Suspension suspension(runningTask(), handle);
        brisane::CancellationToken token = runningTask().token();
        submit_([outcome = outcome_, call = std::move(call_), token, suspension] {
            try {
                if constexpr (std::is_void_v<R>)
                    call(token);
                else
                    outcome->value.emplace(call(token));
            } catch (...) {
                outcome->error = std::current_exception();
            }
            suspension.resumeLater();
        });
        if (onCancel_ == OnCancel::resumeAtOnce)
            wake_ = token.onCancel([suspension] { suspension.resumeLater(); });  // only posts
    }

    R await_resume()
    {
        wake_.reset();
        if (onCancel_ == OnCancel::resumeAtOnce && thisTask::isCancelled())
            throw brisane::CancellationError();
        if (outcome_->error)
            std::rethrow_exception(outcome_->error);
        if constexpr (!std::is_void_v<R>)
            return std::move(*outcome_->value);
    }

private:
    Submit submit_;
    Call call_;
    OnCancel onCancel_;
    std::shared_ptr<CallOutcome<R>> outcome_ = std::make_shared<CallOutcome<R>>();
    brisane::CancellationRegistration wake_;
};

// Wraps a callable (move-only ones too) as a call that is handed the task's token, whether or
// not it takes it.
template <typename Function>
auto callTakingToken(Function function)
{
    auto shared = std::make_shared<Function>(std::move(function));
    return [shared](const brisane::CancellationToken& token) {
        if constexpr (std::is_invocable_v<Function&, const brisane::CancellationToken&>)
            return (*shared)(token);
        else
            return (*shared)();
    };
}

}  // namespace quessel::detail
