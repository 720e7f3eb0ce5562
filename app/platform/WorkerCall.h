#pragma once

#include "app/platform/OffMainCall.h"
#include "app/platform/TaskRuntime.h"

#include <type_traits>

namespace quessel {

// Blocking calls (the library's synchronous services) run on a worker pool while the task
// waits without blocking the main thread; the task resumes on the main thread with the call's
// value or exception. One of three policies decides what the task's cancellation does:
//
//   co_await onWorker(lane, fn)                fn() runs to its end; the task waits for it.
//   co_await onWorkerWithToken(lane, fn)       fn(const CancellationToken&) is handed the task's
//                                              token and reacts itself; the task waits for it.
//   co_await onWorkerUntilCancelled(lane, fn)  a cancel resumes the task at once with
//                                              brisane::CancellationError; fn's late result is
//                                              dropped (not started at all when already cancelled).
//
// fn is an ordinary function object (never a coroutine); what it captures is released on the
// worker thread.

template <typename Function>
auto onWorker(WorkerLane lane, Function function)
{
    using Result = std::invoke_result_t<Function&>;
    WorkerPool& pool = detail::runningTask().runtime().pool(lane);
    return detail::OffMainCall<Result>([&pool](std::function<void()> job) { pool.submit(std::move(job)); },
                                       detail::callTakingToken(std::move(function)), detail::OnCancel::waitForCall);
}

template <typename Function>
auto onWorkerWithToken(WorkerLane lane, Function function)
{
    using Result = std::invoke_result_t<Function&, const brisane::CancellationToken&>;
    WorkerPool& pool = detail::runningTask().runtime().pool(lane);
    return detail::OffMainCall<Result>([&pool](std::function<void()> job) { pool.submit(std::move(job)); },
                                       detail::callTakingToken(std::move(function)), detail::OnCancel::waitForCall);
}

template <typename Function>
auto onWorkerUntilCancelled(WorkerLane lane, Function function)
{
    using Result = std::invoke_result_t<Function&>;
    WorkerPool& pool = detail::runningTask().runtime().pool(lane);
    return detail::OffMainCall<Result>([&pool](std::function<void()> job) { pool.submit(std::move(job)); },
                                       detail::callTakingToken(std::move(function)), detail::OnCancel::resumeAtOnce);
}

}  // namespace quessel
