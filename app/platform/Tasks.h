#pragma once

// The main-thread task runtime: the model's long work written as coroutines whose code runs on
// the main thread only, between the points where it waits.
//
//   Task<T>        a coroutine and the copyable handle of its work: cancel(), isCancelled(),
//                  isDone(), `co_await task` to wait for its value (its exception is rethrown).
//   TaskOwner      starts tasks and ends them with itself (the model holds one).
//   TaskRuntime    the scheduler and the two worker pools every owner shares (one per program).
//   Scheduler      the main thread and the continuous clock: QtScheduler in the program, a
//                  manual scheduler with virtual time in tests (tests/app/support).
//   thisTask::     isCancelled() and cancellationToken() of the task whose code runs.
//
// What a task can wait for, each resuming it on the main thread:
//
//   co_await onWorker(WorkerLane::interactive, fn)   a blocking call on a worker pool; with
//            onWorkerWithToken / onWorkerUntilCancelled for the other cancellation policies
//            (WorkerCall.h)
//   co_await onQueue(serialQueue, fn)                 a work item of a brisane::SerialQueue
//   co_await sleepFor(400ms) / sleepUntil(instant)    true when slept to the end, false when
//                                                     cancelled first
//   co_await otherTask                                its value, or its exception
//   co_await someCoroutine(arguments)                 an unstarted task runs inside this one,
//                                                     at once, sharing its cancellation
//   co_await finished(task, deadline)                 true when the task ended by the deadline
//   co_await answer                                   an Answer<T> given later on the main thread
//                                                     (a host's alert or panel; Answer.h)
//
// A model member written with it:
//
//   Task<void> WorkspaceModel::renderThumbnail(Task<void> predecessor, Uuid frame, Recipe recipe)
//   {
//       co_await finished(predecessor, ContinuousInstant::max());  // wait, whatever it ended with
//       if (thisTask::isCancelled() || !hasRecipe(frame, recipe))
//           co_return;                                  // the stale checks: end quietly
//       auto render = [engine = thumbnailEngine_, source, recipe] {
//           return engine->renderPreview(source, recipe);
//       };
//       Image positive = co_await onWorker(WorkerLane::background, std::move(render));
//       if (thisTask::isCancelled() || !hasRecipe(frame, recipe))
//           co_return;                                  // the frame moved on while it rendered
//       positiveThumbnails_[frame] = positive;          // main thread: no lock needed
//   }
//
//   // in a main-thread operation:
//   if (auto old = positiveThumbnailTasks_.find(frame); old != positiveThumbnailTasks_.end())
//       old->second.cancel();
//   Task<void> task = tasks_.start(renderThumbnail(*drainTask_, frame, recipe));  // queued
//   positiveThumbnailTasks_.insert_or_assign(frame, task);
//   drainTask_ = task;
//
// Rules:
// - Cancelling is a request: it cancels the task's token (handed to services) and cuts a sleep
//   short. The body stops where it checks; the runtime never aborts a body, so work that must
//   finish after a cancel (a save already handed to the store) simply does not check.
// - Pass what a task needs as coroutine parameters (copied into its frame). Never write a
//   capturing lambda as a coroutine: its captures die with the closure, before the task runs.
// - Bind a capturing lambda to a local before handing it to an awaitable, as above: g++ 12
//   destroys the captures of a lambda temporary written inside a `co_await` expression twice
//   (a heap corruption AddressSanitizer shows with the smallest coroutine).
// - A task's first step runs after the call that started it returns; every later step after
//   the event that resumes it, never inside the call that caused it.
// - An error nobody awaited is logged when the task's last handle goes (a cancellation error
//   ends a task quietly).
// - Destroying the owner destroys its waiting tasks where they wait and cancels them (their
//   calls stop at their next check); a late result resumes nothing. Their handles never report done.
// - Blocking calls release what they capture on the worker; a cancellation token's actions run
//   on the cancelling thread, so the runtime's own actions only post.

#include "app/platform/Answer.h"
#include "app/platform/ContinuousClock.h"
#include "app/platform/Finished.h"
#include "app/platform/QueueCall.h"
#include "app/platform/Scheduler.h"
#include "app/platform/Sleep.h"
#include "app/platform/Task.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/TaskRuntime.h"
#include "app/platform/WorkerCall.h"
