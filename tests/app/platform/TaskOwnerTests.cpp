// An owner's tasks end with it: waiting frames are destroyed where they wait and nothing
// arriving later resumes them. The sanitizer builds run these too (see the closing note of the
// runtime's issue for the commands).
#include "app/platform/Tasks.h"

#include "support/Gate.h"
#include "support/ManualScheduler.h"
#include "support/QtEvents.h"

#include "app/platform/QtScheduler.h"

#include "Brisane/platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

using namespace std::chrono_literals;
using quessel::Task;
using quessel::TaskOwner;
using quessel::TaskRuntime;
using quessel::WorkerLane;
using quessel::test::Gate;
using quessel::test::ManualScheduler;

namespace {

// Counts frames alive and steps run after a wait.
struct Trace {
    int framesAlive = 0;
    int resumedAfterWait = 0;
};

class FrameLife {
public:
    explicit FrameLife(Trace* trace)
        : trace_(trace)
    {
        ++trace_->framesAlive;
    }
    ~FrameLife() { --trace_->framesAlive; }
    FrameLife(const FrameLife&) = delete;
    FrameLife& operator=(const FrameLife&) = delete;

private:
    Trace* trace_;
};

enum class Wait { sleep, workerCall, workerCallUntilCancelled, queueItem, otherTask, finishedWithDeadline, inlineHelper };

Task<int> helperWaitingAtGate(Gate* gate, Trace* trace)
{
    FrameLife life(trace);
    co_await quessel::onWorker(WorkerLane::interactive, [gate] { gate->wait(); });
    ++trace->resumedAfterWait;
    co_return 1;
}

Task<void> waitThere(Wait wait, Gate* gate, brisane::SerialQueue* queue, std::optional<Task<void>> other, Trace* trace)
{
    FrameLife life(trace);
    switch (wait) {
    case Wait::sleep:
        co_await quessel::sleepFor(1h);
        break;
    case Wait::workerCall:
        co_await quessel::onWorker(WorkerLane::background, [gate] { gate->wait(); return std::make_shared<int>(1); });
        break;
    case Wait::workerCallUntilCancelled:
        co_await quessel::onWorkerUntilCancelled(WorkerLane::background, [gate] { gate->wait(); });
        break;
    case Wait::queueItem:
        co_await quessel::onQueue(*queue, [gate] { gate->wait(); });
        break;
    case Wait::otherTask:
        co_await *other;
        break;
    case Wait::finishedWithDeadline:
        co_await quessel::finished(*other, quessel::ContinuousInstant::max());
        break;
    case Wait::inlineHelper:
        co_await helperWaitingAtGate(gate, trace);
        break;
    }
    ++trace->resumedAfterWait;
}

template <typename RunUntil>
void destroyOwnerWhileEverythingWaits(quessel::Scheduler& scheduler, RunUntil runUntil)
{
    Trace trace;
    Gate gate;
    auto queue = std::make_unique<brisane::SerialQueue>("com.kestrale.Quessel.test.owner");
    {
        TaskRuntime runtime(scheduler, {.interactive = 4, .background = 4});
        {
            TaskOwner owner(runtime);
            Task<void> sleeper = owner.start(waitThere(Wait::sleep, &gate, queue.get(), {}, &trace));
            for (Wait wait : {Wait::sleep, Wait::workerCall, Wait::workerCallUntilCancelled, Wait::queueItem,
                              Wait::inlineHelper})
                (void)owner.start(waitThere(wait, &gate, queue.get(), {}, &trace));
            (void)owner.start(waitThere(Wait::otherTask, &gate, queue.get(), sleeper, &trace));
            (void)owner.start(waitThere(Wait::finishedWithDeadline, &gate, queue.get(), sleeper, &trace));
            ASSERT_TRUE(runUntil([&] { return trace.framesAlive == 9; }));
            gate.awaitWaiters(4);  // three worker calls (one inside a helper) and the queue item run
            sleeper.cancel();      // a wake-up on its way when the owner ends
        }
        EXPECT_EQ(trace.framesAlive, 0) << "every waiting frame is destroyed with its owner";

        gate.open();  // the calls end now and post their results to tasks that are gone
        queue.reset();
    }  // the runtime waits for its workers
    std::atomic<bool> drained{false};
    scheduler.post([&] { drained = true; });
    ASSERT_TRUE(runUntil([&] { return drained.load(); }));
    EXPECT_EQ(trace.resumedAfterWait, 0) << "nothing resumed a destroyed task";
}

}  // namespace

TEST(TaskOwner, DestroyingItEndsEveryWaitingTaskAndLateResultsResumeNothing)
{
    ManualScheduler scheduler;
    destroyOwnerWhileEverythingWaits(scheduler, [&](auto condition) { return scheduler.runUntil(condition); });
    EXPECT_EQ(scheduler.pendingTimerCount(), 0u) << "sleeps and deadlines are released";
}

TEST(TaskOwner, DestroyingItEndsEveryWaitingTaskOnTheQtScheduler)
{
    quessel::QtScheduler scheduler;
    destroyOwnerWhileEverythingWaits(scheduler, [](auto condition) { return quessel::test::processEventsUntil(condition); });
}

TEST(TaskOwner, ForgetsTasksThatEnded)
{
    ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, {.interactive = 1, .background = 1});
    TaskOwner owner(runtime);
    Trace trace;
    Task<void> task = owner.start(waitThere(Wait::sleep, nullptr, nullptr, {}, &trace));
    EXPECT_EQ(owner.unfinishedTaskCount(), 1u);
    scheduler.advance(1h);
    EXPECT_TRUE(task.isDone());
    EXPECT_EQ(owner.unfinishedTaskCount(), 0u);
    EXPECT_EQ(trace.framesAlive, 0);
}

// A library queue outlives every model (it is process-wide): its item may end after the task's
// owner and runtime are gone, when the scheduler may be gone too; it then posts nothing there.
TEST(TaskOwner, AQueueItemEndingAfterItsOwnerIsGonePostsNothing)
{
    Gate gate;
    Trace trace;
    brisane::SerialQueue queue("com.kestrale.Quessel.test.outlives");
    ManualScheduler scheduler;
    {
        TaskRuntime runtime(scheduler, {.interactive = 1, .background = 1});
        TaskOwner owner(runtime);
        (void)owner.start(waitThere(Wait::queueItem, &gate, &queue, {}, &trace));
        ASSERT_TRUE(scheduler.runUntil([&] { return trace.framesAlive == 1; }));
        gate.awaitWaiters(1);
    }
    ASSERT_EQ(trace.framesAlive, 0);
    gate.open();
    queue.sync([] {});  // the item has ended
    EXPECT_EQ(scheduler.pendingStepCount(), 0u) << "nothing posted for a task that is gone";
    scheduler.runUntilIdle();
    EXPECT_EQ(trace.resumedAfterWait, 0);
}

namespace {

// Work that takes the task's token waits at the gate, then counts whether it was told to stop.
auto workCheckingItsToken(Gate* gate, std::atomic<int>* toldToStop)
{
    return [gate, toldToStop](const brisane::CancellationToken& token) {
        gate->wait();
        if (token.isCancelled())
            ++*toldToStop;
    };
}

Task<void> helperHandingItsTokenOver(Gate* gate, std::atomic<int>* toldToStop)
{
    auto work = workCheckingItsToken(gate, toldToStop);
    co_await quessel::onWorkerWithToken(WorkerLane::interactive, std::move(work));
}

enum class HandedTo { worker, queue, helperRunInside };

Task<void> handTokenOver(HandedTo to, Gate* gate, brisane::SerialQueue* queue, std::atomic<int>* toldToStop)
{
    auto work = workCheckingItsToken(gate, toldToStop);
    switch (to) {
    case HandedTo::worker:
        co_await quessel::onWorkerWithToken(WorkerLane::background, std::move(work));
        break;
    case HandedTo::queue: {
        // A queue item takes the token as the scene analysis's does: captured.
        auto item = [work, token = quessel::thisTask::cancellationToken()] { work(token); };
        co_await quessel::onQueue(*queue, std::move(item));
        break;
    }
    case HandedTo::helperRunInside:
        co_await helperHandingItsTokenOver(gate, toldToStop);
        break;
    }
}

}  // namespace

// The owner's end cancels its tasks: work they handed to a worker or a queue (or a helper they
// ran inside handed over) holds their token and is told to stop at its next check, instead of
// running to its end for nobody.
TEST(TaskOwner, ItsEndTellsTheWorkItsTasksHandedOverToStop)
{
    Gate gate;
    std::atomic<int> toldToStop = 0;
    brisane::SerialQueue queue("com.kestrale.Quessel.test.told");
    ManualScheduler scheduler;
    {
        TaskRuntime runtime(scheduler, {.interactive = 1, .background = 1});
        {
            TaskOwner owner(runtime);
            for (HandedTo to : {HandedTo::worker, HandedTo::queue, HandedTo::helperRunInside})
                (void)owner.start(handTokenOver(to, &gate, &queue, &toldToStop));
            scheduler.runUntilIdle();
            gate.awaitWaiters(3);
            EXPECT_EQ(toldToStop.load(), 0);
        }
        gate.open();
        queue.sync([] {});
    }  // the runtime waits for its workers
    EXPECT_EQ(toldToStop.load(), 3);
    scheduler.runUntilIdle();
}

namespace {

// The manual scheduler, except that a post from another thread waits at a gate first: it holds
// a queue item halfway through resuming its task.
class HeldPostScheduler final : public quessel::Scheduler {
public:
    quessel::ContinuousInstant now() const override { return inner_.now(); }
    bool isMainThread() const override { return inner_.isMainThread(); }
    void post(std::function<void()> step) override
    {
        if (!inner_.isMainThread())
            gate.wait();
        inner_.post(std::move(step));
        if (!inner_.isMainThread())
            ++postsEnded;
    }
    quessel::TimerId startTimer(quessel::ContinuousInstant deadline, std::function<void()> fire) override
    {
        return inner_.startTimer(deadline, std::move(fire));
    }
    void cancelTimer(quessel::TimerId timer) override { inner_.cancelTimer(timer); }

    ManualScheduler& inner() { return inner_; }

    Gate gate;
    std::atomic<int> postsEnded = 0;

private:
    ManualScheduler inner_;
};

}  // namespace

// The owner lets its tasks go before its runtime and scheduler end: a queue item caught halfway
// through posting its resumption finishes that post before the owner is gone, never after.
TEST(TaskOwner, ItsEndWaitsForAResumptionBeingPosted)
{
    HeldPostScheduler scheduler;
    Gate item;
    Trace trace;
    brisane::SerialQueue queue("com.kestrale.Quessel.test.posting");
    std::mutex mutex;
    std::condition_variable ownerGoneChanged;
    bool ownerGone = false;
    std::jthread opener;
    int postsEndedWhenOwnerWasGone = 0;
    {
        TaskRuntime runtime(scheduler, {.interactive = 1, .background = 1});
        {
            TaskOwner owner(runtime);
            (void)owner.start(waitThere(Wait::queueItem, &item, &queue, {}, &trace));
            ASSERT_TRUE(scheduler.inner().runUntil([&] { return trace.framesAlive == 1; }));
            item.awaitWaiters(1);
            item.open();
            scheduler.gate.awaitWaiters(1);  // the item is inside the post
            // Opens the post when the owner is gone, or after a while when the owner's end waits
            // for it (the wait only decides how surely a broken end is caught, never the result).
            opener = std::jthread([&] {
                std::unique_lock lock(mutex);
                ownerGoneChanged.wait_for(lock, 200ms, [&] { return ownerGone; });
                scheduler.gate.open();
            });
        }
        postsEndedWhenOwnerWasGone = scheduler.postsEnded.load();
    }
    {
        std::lock_guard lock(mutex);
        ownerGone = true;
    }
    ownerGoneChanged.notify_all();
    opener = {};
    queue.sync([] {});
    EXPECT_EQ(postsEndedWhenOwnerWasGone, 1) << "the post had ended before the owner was gone";
    scheduler.inner().runUntilIdle();
    EXPECT_EQ(trace.resumedAfterWait, 0);
}
