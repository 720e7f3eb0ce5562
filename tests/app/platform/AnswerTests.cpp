// Answer<T>: a value given later on the main thread, awaited by a task without a nested loop.
#include "app/platform/Tasks.h"

#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace std::chrono_literals;
using quessel::Answer;
using quessel::Task;
using quessel::TaskOwner;
using quessel::TaskRuntime;
using quessel::test::ManualScheduler;

namespace {

// Declaration order matters: members are destroyed in reverse, so the owner goes first, then the
// runtime, and the scheduler they rest on last.
class AnswerTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, {.interactive = 1, .background = 1}};
    TaskOwner owner{runtime};
};

// The answer is taken by value so that it lives in the coroutine frame during the wait. The
// received pointer refers to a local of the test, which must outlive the task.
Task<void> awaitAnswer(Answer<std::string> answer, std::optional<std::string>* received)
{
    *received = co_await answer;
}

TEST_F(AnswerTest, TheTaskResumesAfterTheStepThatAnswered)
{
    auto [answer, answerer] = quessel::makeAnswer<std::string>();
    std::optional<std::string> received;
    (void)owner.start(awaitAnswer(std::move(answer), &received));
    scheduler.advance(1h);
    EXPECT_FALSE(received) << "no answer, no resumption";

    answerer.answer("Cancel");
    EXPECT_FALSE(received) << "never inside the call that answered";
    // Answering only makes the task ready to resume; it needs this turn of the scheduler to store
    // the value.
    scheduler.runUntilIdle();
    EXPECT_EQ(received, "Cancel");
}

TEST_F(AnswerTest, AReadyAnswerIsTakenAtOnce)
{
    std::optional<std::string> received;
    (void)owner.start(awaitAnswer(Answer<std::string>::ready("OK"), &received));
    scheduler.runUntilIdle();
    EXPECT_EQ(received, "OK");
}

TEST_F(AnswerTest, CancellingTheTaskDoesNotCutTheWaitShort)
{
    auto [answer, answerer] = quessel::makeAnswer<std::string>();
    std::optional<std::string> received;
    Task<void> task = owner.start(awaitAnswer(std::move(answer), &received));
    scheduler.runUntilIdle();
    // The cancelled task stays suspended and not done, and the answer given afterwards still
    // reaches it as a value.
    task.cancel();
    scheduler.runUntilIdle();
    EXPECT_FALSE(received);
    EXPECT_FALSE(task.isDone());
    answerer.answer("Keep Working");
    scheduler.runUntilIdle();
    EXPECT_EQ(received, "Keep Working");
}

}  // namespace
