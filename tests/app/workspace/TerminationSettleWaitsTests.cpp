// The bounded wait for the measurements in flight, and the count of running exports.

#include <chrono>

#include <gtest/gtest.h>

#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"
#include "support/workspace/PropertyChangeRecorder.h"

namespace quessel {
namespace {

using namespace std::chrono_literals;

// The answer stays empty until the wait returns, so a test can tell a wait that is still running
// from one that ended with false. The coroutine keeps references to the answer and its time, so
// both must outlive the task.
Task<void> waitAndNote(WorkspaceModel& model, ContinuousInstant deadline, std::optional<bool>& answer,
                       ContinuousInstant& answeredAt, const Scheduler& scheduler)
{
    answer = co_await model.waitForAnalysesToDrain(deadline);
    answeredAt = scheduler.now();
}

class SettleWaitTest : public ::testing::Test {
protected:
    void SetUp() override { bench.makeModel(); }
    WorkspaceModel& model() { return bench.model(); }

    // The fixture's own members receive the result, so they live as long as the test body that
    // drives the clock. A second wait in one test would overwrite the first answer.
    Task<void> startWait(ContinuousInstant deadline)
    {
        return model().tasks().start(waitAndNote(model(), deadline, answer, answeredAt, bench.scheduler));
    }

    test::ModelTestBench bench;
    std::optional<bool> answer;
    ContinuousInstant answeredAt;
};

TEST_F(SettleWaitTest, NothingInFlightAnswersTrueAtOnceEvenPastTheDeadline)
{
    // The deadline passed to the wait is one second before this moment. True is still expected, so
    // an empty count must win over an expired deadline.
    const ContinuousInstant start = bench.scheduler.now();
    (void)startWait(start - 1s);
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(answer, true);
    EXPECT_EQ(answeredAt, start);
}

TEST_F(SettleWaitTest, AnswersTrueSoonAfterTheCountDrops)
{
    model().setAnalysesInFlight(1);
    const ContinuousInstant start = bench.scheduler.now();
    (void)startWait(start + 4s);
    bench.scheduler.advance(30ms);
    // This checks that the optional is empty, not that it holds false: at 30 ms one analysis is
    // still in flight and nothing has been answered.
    EXPECT_FALSE(answer);
    model().setAnalysesInFlight(0);
    bench.scheduler.advance(10ms);
    EXPECT_EQ(answer, true);
    EXPECT_GE(answeredAt - start, 30ms);
    EXPECT_LE(answeredAt - start, 40ms);
}

TEST_F(SettleWaitTest, AnswersFalseAtTheDeadlineWithinOneStep)
{
    model().setAnalysesInFlight(2);
    const ContinuousInstant start = bench.scheduler.now();
    (void)startWait(start + 4s);
    bench.scheduler.advance(3990ms);
    EXPECT_FALSE(answer);
    // 3990 ms plus 20 ms reaches 4010 ms, which leaves the wait 10 ms past its 4 s deadline to
    // notice it.
    bench.scheduler.advance(20ms);
    EXPECT_EQ(answer, false);
    EXPECT_GE(answeredAt - start, 4s);
    EXPECT_LE(answeredAt - start, 4010ms);
}

TEST_F(SettleWaitTest, AnswersFalseWhenCancelled)
{
    model().setAnalysesInFlight(1);
    Task<void> wait = startWait(bench.scheduler.now() + 4s);
    bench.scheduler.advance(50ms);
    // Cancelled at 50 ms with one analysis in flight, the wait must still write false rather than
    // leave the answer empty.
    wait.cancel();
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(answer, false);
}

TEST_F(SettleWaitTest, TheExportCountNeverGoesBelowZero)
{
    model().setActiveExportOperationCount(1);
    // Created after the count was set to 1, so the recorder sees just the changes made by ending
    // exports.
    test::PropertyChangeRecorder recorder(model());
    model().endExportOperation();
    EXPECT_EQ(model().activeExportOperationCount(), 0);
    EXPECT_EQ(recorder.count(WorkspaceProperty::activeExportOperationCount), 1);
    model().endExportOperation();
    model().endExportOperation();
    EXPECT_EQ(model().activeExportOperationCount(), 0);
    EXPECT_EQ(recorder.count(WorkspaceProperty::activeExportOperationCount), 1) << "at 0 nobody is told again";
}

}  // namespace
}  // namespace quessel
