// The bounded worker pools of blocking calls.
#include "app/platform/WorkerPool.h"

#include "support/Gate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using quessel::WorkerPool;
using quessel::test::Gate;

TEST(WorkerPool, StartsThreadsOnlyWhenNoneIsIdleAndNeverBeyondItsLimit)
{
    WorkerPool pool("q.test", 3);
    EXPECT_EQ(pool.threadCount(), 0);

    Gate gate;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::atomic<int> ran{0};
    for (int i = 0; i < 100; ++i)
        pool.submit([&] {
            int now = ++running;
            // Raises the maximum without a lock: a failed exchange reloads seen, and the loop ends
            // once the stored value is at least now.
            for (int seen = mostAtOnce; now > seen && !mostAtOnce.compare_exchange_weak(seen, now);) {
            }
            gate.wait();
            --running;
            ++ran;
        });
    gate.awaitWaiters(3);
    EXPECT_EQ(pool.threadCount(), 3);
    gate.open();
    // The jobs use locals that are destroyed before the pool, so all of them must have finished
    // before the test returns.
    while (ran < 100)
        std::this_thread::yield();
    EXPECT_EQ(mostAtOnce.load(), 3);
    EXPECT_EQ(pool.threadCount(), 3);
}
