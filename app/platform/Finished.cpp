/*
 * Waits for another task's end up to a deadline: a completion observer and a timer share one Race,
 * and whichever runs first records the answer, drops the other and posts the waiter's resumption.
 */
#include "app/platform/Finished.h"

#include "app/platform/TaskRuntime.h"

namespace quessel::detail {

FinishedAwaiter::FinishedAwaiter(std::shared_ptr<TaskCore> task, ContinuousInstant deadline)
    : task_(std::move(task))
    , deadline_(deadline)
    , scheduler_(runningTask().runtime().scheduler())
{
    assert(task_->isStarted() && "finished() waits for a started task");
}

FinishedAwaiter::~FinishedAwaiter()
{
    if (race_->answer)
        return;  // the winner released the other side
    // No answer yet means the wait was dropped before either side ran; ids still 0, from a wait
    // that never began, match nothing.
    scheduler_.cancelTimer(race_->deadlineTimer);
    task_->stopObserving(race_->completionObserver);
}

bool FinishedAwaiter::await_ready()
{
    if (task_->isDone())
        race_->answer = true;
    else if (scheduler_.now() >= deadline_)
        race_->answer = false;
    return race_->answer.has_value();
}

void FinishedAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    Suspension suspension(runningTask(), handle);
    race_->completionObserver = task_->observeCompletion([race = race_, &scheduler = scheduler_, suspension] {
        if (race->answer)
            return;
        // With a 5 s deadline and an end at 3 s, true is stored here and the waiter reads it in a
        // later step.
        race->answer = true;
        scheduler.cancelTimer(std::exchange(race->deadlineTimer, 0));
        suspension.resumeLater();
    });
    race_->deadlineTimer = scheduler_.startTimer(deadline_, [race = race_, task = task_, suspension] {
        if (race->answer)
            return;
        race->answer = false;
        task->stopObserving(std::exchange(race->completionObserver, 0));
        suspension.resumeLater();
    });
}

}  // namespace quessel::detail
