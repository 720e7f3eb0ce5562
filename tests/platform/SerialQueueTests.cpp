/*
 * Exercises a queue that runs its work items one at a time, and a count of the processors the
 * calling thread may use. async submits and returns, asyncAfter submits with a delay, and sync
 * waits for its item and passes on the result or exception. Because items run in order, a sync
 * also serves the tests as a barrier behind earlier async work. Waits on a promise are bounded by
 * a backstop, so a stuck queue fails the test instead of hanging it.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Brisane/platform/SerialQueue.h"
#include "tests/support/HangBackstop.h"

using brisane::SerialQueue;
using namespace std::chrono_literals;

namespace {

// A type of its own, so that catching it proves the exception crossed threads with its exact type.
struct ServiceFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace

TEST(SerialQueue, KeepsItsLabel)
{
    SerialQueue queue("com.kestrale.Brisane.test");
    EXPECT_EQ(queue.label(), "com.kestrale.Brisane.test");
}

TEST(SerialQueue, RunsWorkInSubmissionOrderOneAtATime)
{
    SerialQueue queue("fifo");
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 200; ++i)
        queue.async([&, i] {
            // fetch_add returns the earlier count: anything but 0 means another item was between
            // its add and its subtract.
            if (running.fetch_add(1) != 0)
                overlapped = true;
            // A plain vector without a lock, which is sound only as long as items never overlap.
            order.push_back(i);
            running.fetch_sub(1);
        });
    // Queued behind all 200 items, so the copy is complete. It also leaves no item running that
    // could touch these locals, which are destroyed before the queue.
    std::vector<int> seen = queue.sync([&] { return order; });
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, SyncRunsOnTheQueueAndReturnsItsValue)
{
    SerialQueue queue("values");
    EXPECT_FALSE(queue.isCurrent());
    EXPECT_TRUE(queue.sync([&] { return queue.isCurrent(); }));
    EXPECT_EQ(queue.sync([] { return std::string("done"); }), "done");
    int touched = 0;
    queue.sync([&] { touched = 7; });
    // A plain int can be read here because sync returns only after its item has finished.
    EXPECT_EQ(touched, 7);
}

TEST(SerialQueue, SyncRethrowsTheWorkItemsException)
{
    SerialQueue queue("errors");
    try {
        queue.sync([]() -> int { throw ServiceFailure("The file could not be read."); });
        FAIL() << "no exception";
    } catch (const ServiceFailure& failure) {
        EXPECT_STREQ(failure.what(), "The file could not be read.");
    }
    // The queue keeps working afterwards.
    EXPECT_EQ(queue.sync([] { return 3; }), 3);
}

TEST(SerialQueue, SyncFromItsOwnQueueThrowsInsteadOfDeadlocking)
{
    SerialQueue queue("reentrant");
    bool refused = queue.sync([&] {
        try {
            // Its item would have to wait behind the one now running, which in turn could not end
            // before this call returned.
            queue.sync([] {});
        } catch (const std::logic_error&) {
            return true;
        }
        return false;
    });
    EXPECT_TRUE(refused);
    // Another queue may be waited on from inside a work item.
    SerialQueue other("other");
    // No cycle here: `other` can finish its item while `queue` is waiting.
    EXPECT_EQ(queue.sync([&] { return other.sync([] { return 5; }); }), 5);
}

TEST(SerialQueue, DelayedWorkRunsByDueTime)
{
    SerialQueue queue("delays");
    std::mutex mutex;
    std::vector<int> order;
    std::promise<void> finished;
    // The lock is for the test's own thread, which reads `order` while the queue may still be
    // working.
    auto record = [&](int value) {
        std::lock_guard lock(mutex);
        order.push_back(value);
    };
    auto start = std::chrono::steady_clock::now();
    // Submitted in the reverse of the due order: a queue going by submission alone would record 3,
    // 2, 1.
    queue.asyncAfter(80ms, [&] {
        record(3);
        finished.set_value();
    });
    queue.asyncAfter(30ms, [&] { record(2); });
    queue.async([&] { record(1); });
    const auto submitting = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(finished.get_future().wait_for(quessel::test::hangBackstop), std::future_status::ready);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 80ms);
    // Each due time is taken when its item is submitted: only when the three submissions took
    // less than 30 ms are the due times certainly in the order 1, 2, 3.
    if (submitting >= 30ms)
        GTEST_SKIP() << "this thread was held up while submitting; the due times say nothing then";
    std::lock_guard lock(mutex);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(SerialQueue, ImmediateWorkIsNotHeldBackByDelayedWork)
{
    SerialQueue queue("not held back");
    std::atomic<bool> delayedRan{false};
    // An hour cannot pass during the test, so a queue that waited for its oldest item would never
    // reach the sync below.
    queue.asyncAfter(std::chrono::hours(1), [&] { delayedRan = true; });
    EXPECT_EQ(queue.sync([] { return 1; }), 1);
    EXPECT_FALSE(delayedRan);
}

TEST(SerialQueue, DestructorRunsDueWorkAndDropsWorkNotYetDue)
{
    // Both flags live outside the block because items still run, and refer to them, while the
    // queue's destructor works.
    std::atomic<int> ran{0};
    std::atomic<bool> delayedRan{false};
    {
        SerialQueue queue("drain");
        queue.asyncAfter(std::chrono::hours(1), [&] { delayedRan = true; });
        for (int i = 0; i < 20; ++i)
            queue.async([&] {
                // Slows the items down so that many are likely still waiting when the destructor
                // starts.
                std::this_thread::sleep_for(1ms);
                ++ran;
            });
    }
    EXPECT_EQ(ran.load(), 20);
    EXPECT_FALSE(delayedRan);
}

TEST(SerialQueue, WhatAWorkItemHoldsIsReleasedOutsideTheQueuesLock)
{
    // A work item may hold the last reference to something whose destructor submits more
    // work to the same queue.
    struct SubmitsWhenReleased {
        SerialQueue* queue;
        std::promise<void>* submittedWorkRan;
        SubmitsWhenReleased(SerialQueue* q, std::promise<void>* ran) : queue(q), submittedWorkRan(ran) {}
        ~SubmitsWhenReleased()
        {
            // Captures the promise's pointer, not `this`: the object is gone by the time the item
            // runs. If the worker still held a non-recursive lock while releasing the finished
            // item, this call would block it for good.
            queue->async([ran = submittedWorkRan] { ran->set_value(); });
        }
    };
    std::promise<void> submittedWorkRan;
    auto* queue = new SerialQueue("release");  // left alone if its worker is stuck
    auto held = std::make_shared<SubmitsWhenReleased>(queue, &submittedWorkRan);
    // The move leaves the test without a reference, so discarding the finished item is what runs
    // the destructor above.
    queue->async([held = std::move(held)] {});
    bool ran = submittedWorkRan.get_future().wait_for(quessel::test::hangBackstop) == std::future_status::ready;
    EXPECT_TRUE(ran);
    if (ran)
        delete queue;
}

TEST(ActiveProcessorCount, CountsTheProcessorsOfTheAffinityMask)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    // The mask may hold fewer processors than the machine has, for example in a container or under
    // taskset.
    EXPECT_EQ(brisane::activeProcessorCount(), CPU_COUNT(&set));
    EXPECT_GE(brisane::activeProcessorCount(), 1);
}

TEST(ActiveProcessorCount, FollowsANarrowedAffinity)
{
    // Narrow a thread of our own to one processor; the main thread keeps its mask.
    int counted = 0;
    bool narrowed = false;
    std::thread worker([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        // Leaves `narrowed` false, so the assertion after the join reports the failure.
        if (sched_getaffinity(0, sizeof(set), &set) != 0)
            return;
        // Takes a processor from the present mask, as a fixed number might not be allowed: a mask
        // of 2 and 3 gives 2.
        int first = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE && first < 0; ++cpu)
            if (CPU_ISSET(cpu, &set))
                first = cpu;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(first, &one);
        narrowed = pthread_setaffinity_np(pthread_self(), sizeof(one), &one) == 0;
        counted = brisane::activeProcessorCount();
    });
    // The worker writes plain variables, so they may be read only after the join.
    worker.join();
    ASSERT_TRUE(narrowed);
    EXPECT_EQ(counted, 1);
}
