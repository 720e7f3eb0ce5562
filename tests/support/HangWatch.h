#pragma once

#include <chrono>
#include <functional>

#include "tests/support/HangBackstop.h"

namespace quessel::test {

// What a hang watch reads each time it looks: the time, and the processor time used so far by
// the whole program and by the thread that waits.
struct ProgramTimes {
    std::chrono::steady_clock::time_point now;
    std::chrono::nanoseconds program{0};
    std::chrono::nanoseconds waiter{0};
};

// Tells a wait for work on other threads that is slow from one that hangs, by what the work does
// rather than by how long the wait has lasted: a loaded machine stretches the work's real time,
// not the processor time it needs. The wait hangs when the program's other threads have used
// next to no processor time for `backstop` of real time (a deadlock, a result or a wake-up that
// never comes, the waiting thread going round on its own), or when the program has used
// `backstop` of processor time since the wait began (work that never ends: the heaviest wait of
// the tests, a foreground model's pass, needs some 16 s of it).
class HangWatch {
public:
    using Reading = std::function<ProgramTimes()>;

    // Made on the waiting thread: the readings of this program leave that thread's own time out
    // of the others'.
    explicit HangWatch(std::chrono::nanoseconds backstop = hangBackstop, Reading read = readingOfThisProgram());

    // Looks at the program now: true once the wait hangs.
    bool hung();
    // How often a wait that sleeps until something comes should look.
    std::chrono::nanoseconds lookInterval() const { return window_; }

    static Reading readingOfThisProgram();

private:
    std::chrono::nanoseconds backstop_;
    std::chrono::nanoseconds window_;
    Reading read_;
    ProgramTimes start_;
    ProgramTimes windowStart_;
    std::chrono::steady_clock::time_point lastProgress_;
};

}  // namespace quessel::test
