// A work item on a port's own queue keeps the port alive while it runs and hands its reference
// back to the main thread afterwards, and only while the task that waits for it may still be
// resumed: at the program's exit the scheduler ends before the services whose queues may still
// run such an item (a bookmark resolution of the workspace's restore, say), and an item posting
// there wrote into freed memory.
#include "app/workspace/persistence/PortQueueCall.h"

#include "support/Gate.h"
#include "support/ManualScheduler.h"

#include "app/platform/Tasks.h"

#include "Brisane/platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

using quessel::Task;
using quessel::TaskOwner;
using quessel::TaskRuntime;
using quessel::test::Gate;
using quessel::test::ManualScheduler;

namespace {

// Where and whether a port ended.
struct PortEnd {
    std::atomic<bool> ended = false;
    std::atomic<bool> endedOnItsQueue = false;
};

// A service with a serial queue of its own, as the workspace store and the bookmarks are.
class QueuedPort {
public:
    explicit QueuedPort(PortEnd* end)
        : end_(end)
    {
    }
    ~QueuedPort()
    {
        end_->endedOnItsQueue = queue_.isCurrent();
        end_->ended = true;
    }
    QueuedPort(const QueuedPort&) = delete;
    QueuedPort& operator=(const QueuedPort&) = delete;

    brisane::SerialQueue& queue() { return queue_; }

private:
    PortEnd* end_;
    brisane::SerialQueue queue_{"com.kestrale.Quessel.test.port"};
};

Task<void> callThePort(std::shared_ptr<QueuedPort> port, Gate* gate, bool* resumed)
{
    co_await quessel::onPortQueue(std::move(port), [gate](QueuedPort&) { gate->wait(); });
    *resumed = true;
}

}  // namespace

// The task waits for the item; the reference the item held comes back to the main thread, where
// the port ends when the test has let its own reference go.
TEST(PortQueueCall, TheItemHandsThePortBackToTheMainThread)
{
    Gate gate;
    PortEnd end;
    ManualScheduler scheduler;
    TaskRuntime runtime(scheduler, {.interactive = 1, .background = 1});
    TaskOwner owner(runtime);
    auto port = std::make_shared<QueuedPort>(&end);
    bool resumed = false;
    Task<void> task = owner.start(callThePort(port, &gate, &resumed));
    scheduler.runUntilIdle();
    gate.awaitWaiters(1);
    port.reset();  // the item holds the last reference
    gate.open();
    ASSERT_TRUE(scheduler.runUntil([&] { return task.isDone(); }));
    EXPECT_TRUE(resumed);
    scheduler.runUntilIdle();
    EXPECT_TRUE(end.ended.load()) << "the reference came back and was let go";
    EXPECT_FALSE(end.endedOnItsQueue.load());
}

// The owner and the runtime end while the item runs (as the program's exit ends them before its
// services): the item ending later posts nothing to the scheduler, which may be gone, and the
// port it held does not end on its own queue's thread.
TEST(PortQueueCall, AnItemEndingAfterItsTasksOwnerIsGonePostsNothing)
{
    Gate gate;
    PortEnd end;
    ManualScheduler scheduler;
    auto port = std::make_shared<QueuedPort>(&end);
    brisane::SerialQueue& queue = port->queue();
    bool resumed = false;
    {
        TaskRuntime runtime(scheduler, {.interactive = 1, .background = 1});
        TaskOwner owner(runtime);
        (void)owner.start(callThePort(port, &gate, &resumed));
        scheduler.runUntilIdle();
        gate.awaitWaiters(1);
    }
    port.reset();  // the item holds the last reference
    gate.open();
    queue.sync([] {});  // the item has ended (the port it held is kept, so its queue still runs)
    EXPECT_EQ(scheduler.pendingStepCount(), 0u) << "nothing posted for a task that is gone";
    EXPECT_FALSE(end.ended.load()) << "a port released on its own queue's thread would end there";
    scheduler.runUntilIdle();
    EXPECT_FALSE(resumed);
}
