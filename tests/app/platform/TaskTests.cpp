// Tasks on virtual time: when steps run, what awaiting gives, cancellation as a request, the
// chain of tasks that wait for their predecessors, and sleeps.
#include "app/platform/Tasks.h"

#include "support/ManualScheduler.h"

#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/Logging.h"

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using quessel::ContinuousInstant;
using quessel::Task;
using quessel::TaskOwner;
using quessel::TaskRuntime;
using quessel::test::ManualScheduler;
namespace thisTask = quessel::thisTask;

namespace {

// A type of its own, so that awaitInto catches just the errors these tests throw; a
// CancellationError passes through it.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The order of the members matters: they are destroyed in reverse, so the owner ends its tasks
// first, then the runtime goes, and last the scheduler that the runtime was built on.
class Tasks : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, {.interactive = 2, .background = 2}};
    TaskOwner owner{runtime};
};

// The text is taken by value because the body runs after the starting call has returned, when a
// caller's temporary is gone. The log is only pointed to and must outlive the task.
Task<void> appendStep(std::vector<std::string>* log, std::string text)
{
    log->push_back(text);
    co_return;
}

Task<int> answer(int value)
{
    co_return value;
}

Task<int> failing(std::string message)
{
    throw Failure(message);
    // Never reached, but it makes the function a coroutine. Without it the exception would leave
    // the call itself instead of ending the task.
    co_return 0;
}

Task<int> afterSleep(std::chrono::nanoseconds duration, int value)
{
    co_await quessel::sleepFor(duration);
    co_return value;
}

Task<int> cancelledQuietly()
{
    throw brisane::CancellationError();
    co_return 0;
}

// Either value or error is filled, depending on how the awaited task ended; ended is set after
// both, so it tells an unfinished wait from a finished one.
struct Outcome {
    std::optional<int> value;
    std::string error;
    bool ended = false;
};

Task<void> awaitInto(Task<int> awaited, Outcome* outcome)
{
    try {
        outcome->value = co_await awaited;
    } catch (const Failure& failure) {
        outcome->error = failure.what();
    }
    outcome->ended = true;
}

// Attaches a sink to the runtime's logger for the life of the object.
class TaskLog {
public:
    TaskLog()
        : logger_(brisane::logger(brisane::applicationLogSubsystem, "tasks"))
        , sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16))
    {
        // The logger is looked up by name and shared, so the sink must come off again. The
        // destructor removes whichever sink is last, so nothing else may add one while this object
        // lives.
        logger_->sinks().push_back(sink_);
    }
    ~TaskLog() { logger_->sinks().pop_back(); }
    std::vector<std::string> lines() const { return sink_->last_formatted(); }

private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

TEST_F(Tasks, FirstStepRunsAfterTheStartingCallReturns)
{
    std::vector<std::string> log;
    Task<void> task = owner.start(appendStep(&log, "first step"));
    log.push_back("start returned");
    EXPECT_FALSE(task.isDone());

    scheduler.runUntilIdle();

    EXPECT_EQ(log, (std::vector<std::string>{"start returned", "first step"}));
    EXPECT_TRUE(task.isDone());
    EXPECT_EQ(owner.unfinishedTaskCount(), 0u);
}

TEST_F(Tasks, CallingACoroutineRunsNothingUntilItIsStartedOrAwaited)
{
    std::vector<std::string> log;
    {
        Task<void> neverStarted = appendStep(&log, "ran");
        scheduler.runUntilIdle();
    }
    // Runs the scheduler once more after the handle is gone, so a step posted by dropping an
    // unstarted task would show as well.
    scheduler.runUntilIdle();
    EXPECT_TRUE(log.empty());
}

TEST_F(Tasks, HandlesAreCopiesOfOneTaskComparedByIdentity)
{
    Task<int> first = owner.start(answer(1));
    Task<int> copy = first;
    // Gives the same value as the first task, so the inequality below shows that handles compare
    // by task and not by result.
    Task<int> second = owner.start(answer(1));
    EXPECT_EQ(first, copy);
    EXPECT_NE(first, second);
    copy.cancel();
    EXPECT_TRUE(first.isCancelled());
    EXPECT_FALSE(second.isCancelled());
    scheduler.runUntilIdle();
}

TEST_F(Tasks, AwaitingGivesTheValueOrRethrowsTheError)
{
    struct Case {
        const char* name;
        // A function and not a ready task, so that each row's task is made in its own turn and its
        // sleep counts from that row's start.
        std::function<Task<int>(TaskOwner&)> make;  // the task to await
        std::optional<int> value;
        std::string error;
        std::chrono::nanoseconds endsAfter;
    };
    const Case cases[] = {
        {"a started task's value", [](TaskOwner& owner) { return owner.start(afterSleep(1s, 7)); }, 7, "", 1s},
        {"a started task's error", [](TaskOwner& owner) { return owner.start(failing("no source")); }, {}, "no source", 0s},
        {"an unstarted task's value, run inside", [](TaskOwner&) { return afterSleep(1s, 5); }, 5, "", 1s},
        {"an unstarted task's error, run inside", [](TaskOwner&) { return failing("bad frame"); }, {}, "bad frame", 0s},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Outcome outcome;
        ContinuousInstant started = scheduler.now();
        Task<void> waiter = owner.start(awaitInto(row.make(owner), &outcome));
        // Advancing by zero still runs the steps that are due, which the two error rows rely on.
        scheduler.advance(row.endsAfter);
        EXPECT_TRUE(outcome.ended);
        EXPECT_EQ(outcome.value, row.value);
        EXPECT_EQ(outcome.error, row.error);
        EXPECT_EQ(scheduler.now() - started, row.endsAfter);
        EXPECT_TRUE(waiter.isDone());
    }
}

TEST_F(Tasks, EveryWaiterOfAStartedTaskGetsItsValueAlsoAfterItEnded)
{
    Task<int> awaited = owner.start(afterSleep(1s, 42));
    Outcome early;
    Outcome late;
    Task<void> earlyWaiter = owner.start(awaitInto(awaited, &early));
    // The awaited task ends at 1 s, so the early waiter is there before its end, while the late
    // one starts a second after it.
    scheduler.advance(2s);
    Task<void> lateWaiter = owner.start(awaitInto(awaited, &late));
    scheduler.runUntilIdle();
    EXPECT_EQ(early.value, 42);
    EXPECT_EQ(late.value, 42);
}

TEST_F(Tasks, AnErrorNobodyAwaitsIsLoggedAndAnAwaitedOneIsNot)
{
    struct Case {
        const char* name;
        std::function<void(TaskOwner&, Outcome&)> run;
        bool logged;
    };
    const Case cases[] = {
        {"nobody awaits the error", [](TaskOwner& owner, Outcome&) { (void)owner.start(failing("lost frame")); }, true},
        {"a task awaits the error",
         [](TaskOwner& owner, Outcome& outcome) {
             (void)owner.start(awaitInto(owner.start(failing("lost frame")), &outcome));
         },
         false},
        {"a cancellation ends quietly", [](TaskOwner& owner, Outcome&) { (void)owner.start(cancelledQuietly()); }, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // A fresh sink for each row, so that lines logged by an earlier row are not counted.
        TaskLog log;
        Outcome outcome;
        row.run(owner, outcome);
        scheduler.runUntilIdle();
        std::vector<std::string> lines = log.lines();
        // Must stop the test on a mismatch, since lines[0] is read next.
        ASSERT_EQ(lines.size(), row.logged ? 1u : 0u);
        if (row.logged) {
            EXPECT_NE(lines[0].find("lost frame"), std::string::npos) << lines[0];
        }
    }
}

Task<bool> sleepThenLookAtCancellation(std::chrono::nanoseconds duration)
{
    bool sleptToTheEnd = co_await quessel::sleepFor(duration);
    // True only when the sleep was cut short and the helper itself sees the cancellation, although
    // the cancel was asked of the task around it.
    co_return !sleptToTheEnd && thisTask::isCancelled();
}

Task<void> runHelperInside(bool* helperSawTheCancel)
{
    *helperSawTheCancel = co_await sleepThenLookAtCancellation(1h);
}

// Goes on after a cancel, as a save already handed over must.
Task<void> finishDespiteCancel(std::vector<std::string>* log)
{
    // A cancelled sleep returns false and does not throw, so the body goes on to its end.
    bool slept = co_await quessel::sleepFor(1s);
    log->push_back(slept ? "slept" : "woken early");
    log->push_back(thisTask::isCancelled() ? "cancelled, going on" : "not cancelled");
    log->push_back(thisTask::cancellationToken().isCancelled() ? "token cancelled" : "token live");
    log->push_back("saved");
}

TEST_F(Tasks, ACoroutineAwaitedInsideATaskSharesItsCancellation)
{
    bool helperSawTheCancel = false;
    Task<void> task = owner.start(runHelperInside(&helperSawTheCancel));
    scheduler.runUntilIdle();
    ContinuousInstant cancelledAt = scheduler.now();
    task.cancel();
    scheduler.runUntilIdle();
    EXPECT_TRUE(task.isDone());
    EXPECT_TRUE(helperSawTheCancel);
    // Virtual time has not moved, so the hour's sleep ended by the cancel and not by its deadline.
    EXPECT_EQ(scheduler.now(), cancelledAt);
}

TEST_F(Tasks, CancellingIsARequestTheBodyAnswersWhereItChecks)
{
    std::vector<std::string> log;
    Task<void> task = owner.start(finishDespiteCancel(&log));
    scheduler.advance(100ms);
    task.cancel();
    EXPECT_TRUE(task.isCancelled());
    // cancel() runs nothing of the body inline: the request is visible at once, but the task ends
    // only when the scheduler next runs its steps.
    EXPECT_FALSE(task.isDone());
    scheduler.runUntilIdle();
    EXPECT_TRUE(task.isDone());
    EXPECT_EQ(log, (std::vector<std::string>{"woken early", "cancelled, going on", "token cancelled", "saved"}));
}

struct Wake {
    // Empty while the sleep still lasts, which differs from false, a sleep cut short.
    std::optional<bool> sleptToTheEnd;
    ContinuousInstant at;
};

Task<void> sleepAndRecord(std::chrono::nanoseconds duration, const ManualScheduler* scheduler, Wake* wake)
{
    wake->sleptToTheEnd = co_await quessel::sleepFor(duration);
    wake->at = scheduler->now();
}

TEST_F(Tasks, SleepsEndAtTheirDeadlineOrWhenCancelled)
{
    struct Case {
        const char* name;
        std::chrono::nanoseconds duration;
        std::optional<std::chrono::nanoseconds> cancelAfter;  // 0: before its first step
        bool sleptToTheEnd;
        std::chrono::nanoseconds wokenAfter;
    };
    const Case cases[] = {
        {"sleeps to its deadline", 400ms, {}, true, 400ms},
        {"a cancel cuts a long sleep short", 1h, 10ms, false, 10ms},
        {"a cancelled task does not sleep", 1h, 0s, false, 0s},
        {"a deadline already passed", -1s, {}, true, 0s},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        Wake wake;
        ContinuousInstant started = scheduler.now();
        Task<void> task = owner.start(sleepAndRecord(row.duration, &scheduler, &wake));
        if (row.cancelAfter) {
            scheduler.advance(*row.cancelAfter);
            task.cancel();
            scheduler.runUntilIdle();
        } else if (row.wokenAfter > 0s) {
            // Stops one nanosecond short of the deadline and then takes that last step. For the
            // 400 ms row the sleeper must still wait at 399,999,999 ns and wake at 400,000,000 ns.
            scheduler.advance(row.wokenAfter - 1ns);
            EXPECT_FALSE(wake.sleptToTheEnd.has_value()) << "woken before its deadline";
            scheduler.advance(1ns);
        } else {
            scheduler.runUntilIdle();
        }
        ASSERT_TRUE(wake.sleptToTheEnd.has_value());
        EXPECT_EQ(*wake.sleptToTheEnd, row.sleptToTheEnd);
        EXPECT_EQ(wake.at - started, row.wokenAfter);
        // For the row cancelled after 10 ms, a timer left behind would still be pending here,
        // almost an hour from its deadline.
        EXPECT_EQ(scheduler.pendingTimerCount(), 0u) << "the sleep's timer is released";
    }
}

// A queue positive: waits for the task that was last in line, then renders unless cancelled.
Task<void> renderAfter(std::optional<Task<void>> predecessor, std::string frame, std::chrono::nanoseconds renderTime,
                       const ManualScheduler* scheduler, std::vector<std::string>* log)
{
    if (predecessor)
        co_await *predecessor;
    // Looked at only after the wait, so a cancelled task still ends after its predecessor and the
    // one behind it cannot overtake. Returning before the wait would let frame 3 start while frame
    // 1 is still rendering.
    if (thisTask::isCancelled()) {
        log->push_back(frame + " cancelled");
        co_return;
    }
    co_await quessel::sleepFor(renderTime);
    // Keeps the last five digits of the milliseconds, which read as time since the test's start
    // because the clock is first set to a multiple of 100,000 ms.
    auto at = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler->now().time_since_epoch()).count();
    log->push_back(frame + " rendered at " + std::to_string(at % 100000));
}

TEST_F(Tasks, AChainOfTasksEndsInOrderWhenItsMiddleIsCancelled)
{
    // 1000 h and 200 s are 3,600,200,000 ms, which leaves 0 when divided by 100,000.
    scheduler.advanceTo(ContinuousInstant(std::chrono::hours(1000) + std::chrono::seconds(200)));  // at ...00000 ms
    std::vector<std::string> log;
    Task<void> first = owner.start(renderAfter({}, "frame 1", 100ms, &scheduler, &log));
    Task<void> second = owner.start(renderAfter(first, "frame 2", 100ms, &scheduler, &log));
    Task<void> third = owner.start(renderAfter(second, "frame 3", 100ms, &scheduler, &log));
    scheduler.advance(50ms);
    second.cancel();
    scheduler.advance(1s);
    // Frame 1 renders from 0 to 100 ms. Frame 2, cancelled at 50 ms, still waits until 100 ms and
    // then ends without rendering, so frame 3 renders from 100 to 200 ms; without the cancel it
    // would end at 300 ms.
    EXPECT_EQ(log, (std::vector<std::string>{"frame 1 rendered at 100", "frame 2 cancelled", "frame 3 rendered at 200"}));
    EXPECT_TRUE(first.isDone() && second.isDone() && third.isDone());
}

}  // namespace
