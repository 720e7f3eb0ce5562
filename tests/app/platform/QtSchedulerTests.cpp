// The program's scheduler on the Qt event loop. Deadlines lie in the past or at the present,
// so no test waits for time to pass.
#include "app/platform/QtScheduler.h"
#include "app/platform/Tasks.h"

#include "support/QtEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using quessel::QtScheduler;

// The step log needs no lock although a second thread posts: the worker only hands its step over,
// and the steps themselves run while the main thread processes events.
TEST(QtScheduler, RunsPostedStepsOnTheMainThreadInPostingOrder)
{
    QtScheduler scheduler;
    std::vector<std::string> order;
    std::atomic<int> offMain{0};
    scheduler.post([&] { order.push_back("main 1"); });
    std::thread worker([&] {
        scheduler.post([&] {
            order.push_back("worker");
            offMain += scheduler.isMainThread() ? 0 : 1;
        });
    });
    // Joining here fixes the order across threads; without it "main 2" could be posted before
    // "worker".
    worker.join();
    scheduler.post([&] { order.push_back("main 2"); });
    EXPECT_TRUE(order.empty()) << "posting never runs a step inline";

    ASSERT_TRUE(quessel::test::processEventsUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<std::string>{"main 1", "worker", "main 2"}));
    EXPECT_EQ(offMain.load(), 0);
    EXPECT_TRUE(scheduler.isMainThread());
}

TEST(QtScheduler, FiresDueTimersInDeadlineOrderAndNeverACancelledOne)
{
    QtScheduler scheduler;
    auto now = scheduler.now();
    std::vector<std::string> fired;
    scheduler.startTimer(now - 1ms, [&] { fired.push_back("1 ms ago"); });
    // Of the timers started, this one has the second earliest deadline, so if the cancel failed it
    // would show up right after the origin's timer and break the comparison below.
    quessel::TimerId cancelled = scheduler.startTimer(now - 5ms, [&] { fired.push_back("cancelled"); });
    scheduler.startTimer(now - 3ms, [&] { fired.push_back("3 ms ago"); });
    scheduler.startTimer(now, [&] { fired.push_back("now"); });
    // A default instant is zero time since the epoch. It is started last and must fire first, so
    // the order can only come from the deadlines.
    scheduler.startTimer(quessel::ContinuousInstant(), [&] { fired.push_back("at the clock's origin"); });
    scheduler.cancelTimer(cancelled);
    scheduler.cancelTimer(9999);  // unknown: ignored
    EXPECT_TRUE(fired.empty());

    ASSERT_TRUE(quessel::test::processEventsUntil([&] { return fired.size() == 4; }));
    EXPECT_EQ(fired, (std::vector<std::string>{"at the clock's origin", "3 ms ago", "1 ms ago", "now"}));
}

TEST(QtScheduler, FollowsTheContinuousClock)
{
    // Reading the system clock on both sides of now() brackets it, so the comparison needs no
    // tolerance. CLOCK_BOOTTIME goes on counting while the machine is suspended, unlike
    // CLOCK_MONOTONIC.
    QtScheduler scheduler;
    timespec before{};
    ::clock_gettime(CLOCK_BOOTTIME, &before);
    auto now = scheduler.now().time_since_epoch();
    timespec after{};
    ::clock_gettime(CLOCK_BOOTTIME, &after);
    EXPECT_GE(now, std::chrono::seconds(before.tv_sec) + std::chrono::nanoseconds(before.tv_nsec));
    EXPECT_LE(now, std::chrono::seconds(after.tv_sec) + std::chrono::nanoseconds(after.tv_nsec));
}

namespace {

// The lambda runs on a worker's thread and records its id there; the lines after the co_await
// record where the task was resumed. The pointers must stay valid until the task is done.
quessel::Task<void> renderOnWorker(std::thread::id* callThread, bool* resumedOnMain, const QtScheduler* scheduler, int* value)
{
    *value = co_await quessel::onWorker(quessel::WorkerLane::interactive, [callThread] {
        *callThread = std::this_thread::get_id();
        return 17;
    });
    *resumedOnMain = scheduler->isMainThread();
}

}  // namespace

TEST(QtScheduler, DrivesTasksWhoseCallsResumeOnTheMainThread)
{
    QtScheduler scheduler;
    quessel::TaskRuntime runtime(scheduler, {.interactive = 1, .background = 1});
    quessel::TaskOwner owner(runtime);
    std::thread::id callThread;
    bool resumedOnMain = false;
    int value = 0;
    quessel::Task<void> task = owner.start(renderOnWorker(&callThread, &resumedOnMain, &scheduler, &value));
    ASSERT_TRUE(quessel::test::processEventsUntil([&] { return task.isDone(); }));
    EXPECT_EQ(value, 17);
    EXPECT_TRUE(resumedOnMain);
    EXPECT_NE(callThread, std::this_thread::get_id());
}
