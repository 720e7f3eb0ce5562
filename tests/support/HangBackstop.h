#pragma once

#include <chrono>

namespace quessel::test {

// How long a test waits in real time for something that must come (a worker's result, a second
// process's line, a render to settle) before it calls the wait a hang. Far beyond what the most
// loaded machine needs, so no test fails for being slow: a test asserts what is computed, never how
// fast (speed is the benchmarks' business). Within ctest's own timeout (600 s), which ends a test
// that hangs anywhere else. A wait for work on this program's own threads, which the most loaded
// machine can stretch past any fixed time, counts it from the work's last progress instead
// (HangWatch.h).
inline constexpr std::chrono::minutes hangBackstop{5};

}  // namespace quessel::test
