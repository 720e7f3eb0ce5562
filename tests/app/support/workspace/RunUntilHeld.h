#pragma once

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "support/Gate.h"
#include "support/workspace/ModelTestBench.h"
#include "tests/support/HangBackstop.h"

namespace quessel::test {

// Runs the main thread's steps until `waiters` worker calls wait at the gate. A worker call that
// a main-thread step starts (a render after an analysis, a decode after a lookup) reaches the gate
// only once that step has run, so blocking on the gate alone could wait for ever.
inline void runUntilHeld(ModelTestBench& bench, Gate& gate, int waiters = 1)
{
    using namespace std::chrono_literals;
    const auto backstop = std::chrono::steady_clock::now() + hangBackstop;
    while (!gate.hasWaiters(waiters) && std::chrono::steady_clock::now() < backstop) {
        bench.scheduler.runUntilIdle();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(gate.hasWaiters(waiters));
}

}  // namespace quessel::test
