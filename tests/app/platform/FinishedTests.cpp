// finished(task, deadline): the bounded wait of the quit's settle, on virtual time.
#include "app/platform/Tasks.h"

#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <optional>

using namespace std::chrono_literals;
using quessel::ContinuousInstant;
using quessel::Task;
using quessel::TaskOwner;
using quessel::TaskRuntime;
using quessel::test::ManualScheduler;

namespace {

class Finished : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, {.interactive = 1, .background = 1}};
    TaskOwner owner{runtime};
};

Task<void> work(std::chrono::nanoseconds duration)
{
    co_await quessel::sleepFor(duration);
}

// Holds what the waiting task saw. An empty finished means it has not resumed yet, which differs
// from false, the answer when the deadline came first.
struct RecordedAnswer {
    std::optional<bool> finished;
    int resumptions = 0;
    ContinuousInstant at;
};

// Waits for the task in a second task and notes the virtual time right after resuming. The handle
// is taken by value, so the test keeps its own to inspect the awaited task.
Task<void> settle(Task<void> task, ContinuousInstant deadline, const ManualScheduler* scheduler, RecordedAnswer* answer)
{
    answer->finished = co_await quessel::finished(task, deadline);
    ++answer->resumptions;
    answer->at = scheduler->now();
}

TEST_F(Finished, AnswersWhetherTheTaskEndedByTheDeadline)
{
    struct Case {
        const char* name;
        std::chrono::nanoseconds taskTakes;
        std::chrono::nanoseconds deadlineIn;
        std::chrono::nanoseconds startWaitingAfter;
        bool finished;
        std::chrono::nanoseconds answeredAfter;  // from the start of the wait
    };
    // The deadline counts from the task's start, but answeredAfter from the start of the wait. In
    // the third row the task ends at 1s and waiting begins at 2s, so the answer takes 0s. An ended
    // task counts as finished even after its deadline, and a tie at 4s also goes to the task.
    const Case cases[] = {
        {"ends before the deadline", 1s, 4s, 0s, true, 1s},
        {"runs on past the deadline", 10s, 4s, 0s, false, 4s},
        {"already ended, deadline ahead", 1s, 4s, 2s, true, 0s},
        {"already ended, deadline passed", 1s, 0s, 2s, true, 0s},
        {"ends exactly at the deadline", 4s, 4s, 0s, true, 4s},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // The rows share one scheduler whose clock keeps moving, so times are measured from here.
        ContinuousInstant origin = scheduler.now();
        Task<void> task = owner.start(work(row.taskTakes));
        scheduler.advance(row.startWaitingAfter);
        ContinuousInstant waitStarted = scheduler.now();
        RecordedAnswer answer;
        (void)owner.start(settle(task, origin + row.deadlineIn, &scheduler, &answer));
        scheduler.runUntilIdle();
        // Goes one second past the later of the two events. In the second row that is 11s, so the
        // task given up on at 4s still reaches its end at 10s.
        scheduler.advanceTo(origin + std::max(row.taskTakes, row.deadlineIn) + 1s);

        ASSERT_TRUE(answer.finished.has_value());
        EXPECT_EQ(*answer.finished, row.finished);
        EXPECT_EQ(answer.resumptions, 1);
        EXPECT_EQ(answer.at - waitStarted, row.answeredAfter);
        EXPECT_FALSE(task.isCancelled()) << "the awaited task is never cancelled";
        EXPECT_TRUE(task.isDone()) << "it runs to its end";
        EXPECT_EQ(scheduler.pendingTimerCount(), 0u);
    }
}

TEST_F(Finished, ATaskEndingFirstReleasesTheDeadlineWaitAtOnce)
{
    Task<void> task = owner.start(work(1s));
    RecordedAnswer answer;
    (void)owner.start(settle(task, scheduler.now() + 4s, &scheduler, &answer));
    scheduler.runUntilIdle();
    EXPECT_EQ(scheduler.pendingTimerCount(), 2u);  // the task's sleep and the deadline

    scheduler.advance(1s);
    EXPECT_EQ(answer.finished, true);
    // The deadline was still three seconds away, so its timer must have been withdrawn, not have
    // run out.
    EXPECT_EQ(scheduler.pendingTimerCount(), 0u);
}

TEST_F(Finished, TheWaitingTaskCancelledStillWaitsForTheAnswer)
{
    Task<void> task = owner.start(work(10s));
    RecordedAnswer answer;
    Task<void> settling = owner.start(settle(task, scheduler.now() + 4s, &scheduler, &answer));
    scheduler.advance(1s);
    // Cancelled at 1s, the waiting task has no answer at 3s and gets false at 4s, when the
    // deadline arrives.
    settling.cancel();
    scheduler.advance(2s);
    EXPECT_FALSE(answer.finished.has_value());
    scheduler.advance(1s);
    EXPECT_EQ(answer.finished, false);
}

}  // namespace
