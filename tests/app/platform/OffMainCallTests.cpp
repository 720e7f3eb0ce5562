// Blocking calls on the worker pools and work on serial queues: where they run, where the task
// resumes, what each cancellation policy does, and that waiting costs no thread.
#include "app/platform/QtScheduler.h"
#include "app/platform/Tasks.h"

#include "support/Gate.h"
#include "support/ManualScheduler.h"
#include "support/ProcessThreads.h"
#include "support/QtEvents.h"

#include "Brisane/io/CancellationError.h"
#include "Brisane/platform/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using quessel::Task;
using quessel::TaskOwner;
using quessel::TaskRuntime;
using quessel::WorkerLane;
using quessel::test::Gate;
using quessel::test::ManualScheduler;
namespace thisTask = quessel::thisTask;

namespace {

// A type of its own, so the catch in callAndRecord proves that the exception keeps its type on the
// way from the worker to the awaiting task.
struct ServiceFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What one call left behind. callThread is written on the thread that runs the call, the other
// members by the task after it resumes, so a test reads the record only once ended is set.
struct CallRecord {
    std::optional<std::string> value;
    std::string error;
    std::thread::id callThread;
    bool resumedOnMainThread = false;
    bool ended = false;
};

class OffMainCalls : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, {.interactive = 2, .background = 2}};
    TaskOwner owner{runtime};
};

// The service call of each row, run the way the row names.
enum class Way { worker, workerWithToken, workerUntilCancelled, queue };

// Runs the service in the given way and records the outcome. The queue is used by Way::queue
// alone. A result and an exception both come out of the co_await, which is why the whole switch
// sits inside the try.
Task<void> callAndRecord(Way way, std::function<std::string()> service, brisane::SerialQueue* queue,
                         const ManualScheduler* scheduler, CallRecord* record)
{
    // Captures the service by value, so the closure carries its own copy to the other thread. The
    // record is shared by pointer and has to outlive the call.
    auto call = [service, record] {
        record->callThread = std::this_thread::get_id();
        return service();
    };
    try {
        switch (way) {
        case Way::worker:
            record->value = co_await quessel::onWorker(WorkerLane::interactive, call);
            break;
        case Way::workerWithToken:
            record->value = co_await quessel::onWorkerWithToken(WorkerLane::background,
                                                                [call](const brisane::CancellationToken&) { return call(); });
            break;
        case Way::workerUntilCancelled:
            record->value = co_await quessel::onWorkerUntilCancelled(WorkerLane::interactive, call);
            break;
        case Way::queue:
            record->value = co_await quessel::onQueue(*queue, call);
            break;
        }
    } catch (const ServiceFailure& failure) {
        record->error = failure.what();
    } catch (const brisane::CancellationError&) {
        record->error = "cancelled";
    }
    // Placed after the handlers so that the resuming thread is checked for failed calls as well as
    // successful ones.
    record->resumedOnMainThread = scheduler->isMainThread();
    // Set last, because the tests poll it as the sign that the rest of the record is complete.
    record->ended = true;
}

TEST_F(OffMainCalls, RunOffTheMainThreadAndResumeOnItWithTheirValueOrError)
{
    brisane::SerialQueue queue("com.kestrale.Quessel.test.calls");
    const std::pair<const char*, Way> ways[] = {
        {"worker", Way::worker},
        {"worker with token", Way::workerWithToken},
        {"worker until cancelled", Way::workerUntilCancelled},
        {"serial queue", Way::queue},
    };
    for (const auto& [name, way] : ways) {
        SCOPED_TRACE(name);
        CallRecord succeeded;
        CallRecord failed;
        (void)owner.start(callAndRecord(way, [] { return std::string("decoded"); }, &queue, &scheduler, &succeeded));
        (void)owner.start(callAndRecord(way, []() -> std::string { throw ServiceFailure("unreadable file"); }, &queue,
                                        &scheduler, &failed));
        // The calls run on real threads, so an idle scheduler does not mean they are over; the
        // wait is for both records to end.
        ASSERT_TRUE(scheduler.runUntil([&] { return succeeded.ended && failed.ended; }));

        EXPECT_EQ(succeeded.value, "decoded");
        EXPECT_EQ(failed.error, "unreadable file");
        EXPECT_FALSE(failed.value.has_value());
        for (const CallRecord* record : {&succeeded, &failed}) {
            EXPECT_NE(record->callThread, std::this_thread::get_id());
            EXPECT_TRUE(record->resumedOnMainThread);
        }
    }
}

// The call waits at the gate; it reports whether it saw its token cancelled.
Task<void> callHeldOpen(Way way, Gate* gate, std::atomic<bool>* sawCancelledToken, CallRecord* record, int* ends)
{
    auto held = [gate, sawCancelledToken](const brisane::CancellationToken& token) {
        // The token is read only after the gate opens, so a cancellation made while the call was
        // held is seen.
        gate->wait();
        *sawCancelledToken = token.isCancelled();
        if (token.isCancelled())
            throw brisane::CancellationError();  // as a service handed the token does
        return std::string("finished");
    };
    // This variant has no token to look at. It returns its value even when the task was cancelled,
    // and it leaves sawCancelledToken untouched.
    auto heldWithoutToken = [gate] {
        gate->wait();
        return std::string("finished");
    };
    try {
        if (way == Way::worker)
            record->value = co_await quessel::onWorker(WorkerLane::background, heldWithoutToken);
        else if (way == Way::workerWithToken)
            record->value = co_await quessel::onWorkerWithToken(WorkerLane::background, held);
        else
            record->value = co_await quessel::onWorkerUntilCancelled(WorkerLane::background, heldWithoutToken);
    } catch (const brisane::CancellationError&) {
        record->error = "cancelled";
    }
    // Counts on both the normal and the cancelled path, so a task resumed twice would show as 2.
    ++*ends;
}

TEST_F(OffMainCalls, EachCancellationPolicyBehavesAsNamed)
{
    struct Case {
        const char* name;
        Way way;
        bool resumedBeforeTheCallEnds;
        std::optional<std::string> value;
        std::string error;
        bool callSawCancelledToken;
    };
    // In the last row the flag stays false because that call gets no token, and the value stays
    // empty although the call itself goes on to return "finished".
    const Case cases[] = {
        {"cancellation ignored: the task waits for the value", Way::worker, false, "finished", "", false},
        {"token handed over: the call reacts, the task waits", Way::workerWithToken, false, {}, "cancelled", true},
        {"resumed at once: the late result is dropped", Way::workerUntilCancelled, true, {}, "cancelled", false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        // Each row gets a runtime with a single background thread. The job submitted later can
        // then run only after the held call has left that thread.
        TaskRuntime oneThreadEach(scheduler, {.interactive = 1, .background = 1});
        TaskOwner rowOwner(oneThreadEach);
        Gate gate;
        // Atomic because the worker writes it and the main thread reads it.
        std::atomic<bool> sawCancelledToken{false};
        CallRecord record;
        int ends = 0;
        Task<void> task = rowOwner.start(callHeldOpen(row.way, &gate, &sawCancelledToken, &record, &ends));
        scheduler.runUntilIdle();
        gate.awaitWaiters(1);  // the call runs on its worker now

        task.cancel();
        // The gate is still shut here, so a task that has ended by now was resumed by the
        // cancellation and not by its call.
        scheduler.runUntilIdle();
        EXPECT_EQ(ends, row.resumedBeforeTheCallEnds ? 1 : 0);

        gate.open();
        // A job queued behind the call on the pool's one thread: once it ran, the call has
        // ended and posted whatever it posts.
        std::atomic<bool> behindTheCall{false};
        oneThreadEach.pool(WorkerLane::background).submit([&] {
            behindTheCall = true;
            scheduler.post([] {});  // wakes runUntil
        });
        // Both conditions are needed: with workerUntilCancelled, ends is already 1 before the gate
        // opens, so it says nothing about the call being over.
        ASSERT_TRUE(scheduler.runUntil([&] { return behindTheCall.load() && ends > 0; }));
        // Drains whatever is still posted, so that a second resumption would be counted before the
        // checks.
        scheduler.runUntilIdle();

        EXPECT_EQ(ends, 1) << "resumed exactly once";
        EXPECT_TRUE(task.isDone());
        EXPECT_EQ(record.value, row.value);
        EXPECT_EQ(record.error, row.error);
        EXPECT_EQ(sawCancelledToken.load(), row.callSawCancelledToken);
    }
}

// Far longer than the test runs, so each of these sleeps stays pending throughout.
Task<void> sleepLong()
{
    co_await quessel::sleepFor(24h);
}

// The counters sit on either side of the wait: started rises before the call is handed to the
// pool, resumed after it returns. Plain ints are enough, as the task's own code runs on the main
// thread and only the lambda goes to the worker.
Task<void> waitAtGate(Gate* gate, int* started, int* resumed)
{
    ++*started;
    co_await quessel::onWorker(WorkerLane::background, [gate] { gate->wait(); });
    ++*resumed;
}

Task<void> quickInteractiveCall(bool* done)
{
    *done = co_await quessel::onWorker(WorkerLane::interactive, [] { return true; });
}

TEST(OffMainCallThreads, AThousandSleepsAndQueuedBackgroundCallsAddNoThreadBeyondThePoolsNorStarveAnInteractiveCall)
{
    // Uses the Qt event loop and real time instead of the manual scheduler, since the test counts
    // the threads of the process.
    quessel::QtScheduler scheduler;
    TaskRuntime runtime(scheduler, {.interactive = 2, .background = 2});
    TaskOwner owner(runtime);
    const int before = quessel::test::processThreadCount();
    Gate gate;
    int started = 0;
    int resumed = 0;
    for (int i = 0; i < 1000; ++i) {
        (void)owner.start(sleepLong());
        (void)owner.start(waitAtGate(&gate, &started, &resumed));
    }
    // Shows that every task has reached its call, not that the calls are running; the gate count
    // below covers that.
    ASSERT_TRUE(quessel::test::processEventsUntil([&] { return started == 1000; }));
    gate.awaitWaiters(2);  // both background threads are busy; 998 calls wait in line

    bool interactiveDone = false;
    (void)owner.start(quickInteractiveCall(&interactiveDone));
    // The gate is still shut, so this can finish only if the interactive lane does not wait for
    // the crowded background lane.
    ASSERT_TRUE(quessel::test::processEventsUntil([&] { return interactiveDone; }));

    // The interactive lane allows two threads, yet a single call adds just one: threads are
    // started as needed, up to the limit.
    EXPECT_EQ(quessel::test::processThreadCount() - before, 2 + 1);  // two background, one interactive
    EXPECT_EQ(runtime.pool(WorkerLane::background).threadCount(), 2);

    gate.open();
    // The two background threads work through all 1000 calls, and the count below shows that the
    // backlog did not enlarge the pool.
    ASSERT_TRUE(quessel::test::processEventsUntil([&] { return resumed == 1000; }));
    EXPECT_EQ(runtime.pool(WorkerLane::background).threadCount(), 2);
}

TEST_F(OffMainCalls, WaitingForSerialQueueWorkTakesNoThread)
{
    brisane::SerialQueue queue("com.kestrale.Quessel.test.store");
    Gate gate;
    queue.async([&gate] { gate.wait(); });  // holds every item behind it
    // Waits until the blocking item runs, so that the thread serving the queue is already part of
    // the count taken next.
    gate.awaitWaiters(1);
    const int before = quessel::test::processThreadCount();

    // Sized in advance because each task keeps a pointer to its element; growing the vector later
    // would leave those pointers dangling.
    std::vector<CallRecord> records(50);
    for (int i = 0; i < 50; ++i) {
        auto service = [i] { return "item " + std::to_string(i); };
        (void)owner.start(callAndRecord(Way::queue, service, &queue, &scheduler, &records[static_cast<std::size_t>(i)]));
    }
    scheduler.runUntilIdle();
    // All fifty tasks are now suspended behind the held item, and none of them has cost a thread.
    EXPECT_EQ(quessel::test::processThreadCount(), before);

    gate.open();
    // Waiting for the last record alone relies on the queue's serial order: item 49 runs after the
    // 49 items before it.
    ASSERT_TRUE(scheduler.runUntil([&] { return records.back().ended; }));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(records[static_cast<std::size_t>(i)].value, "item " + std::to_string(i));
}

}  // namespace
