#include "tests/support/HangWatch.h"

#include <pthread.h>
#include <time.h>

namespace quessel::test {

namespace {

// The other threads' progress is judged over windows of a tenth of the backstop, so that a
// hang is told at most a window after the backstop.
constexpr int windowsPerBackstop = 10;
// Less than a thousandth of one processor over a window is next to nothing: what idle threads
// use waking now and then, far below what the slowest work still gets.
constexpr int idleShare = 1000;

std::chrono::nanoseconds processorTime(clockid_t clock)
{
    timespec time{};
    ::clock_gettime(clock, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

std::chrono::nanoseconds othersTime(const ProgramTimes& times)
{
    return times.program - times.waiter;
}

}  // namespace

HangWatch::HangWatch(std::chrono::nanoseconds backstop, Reading read)
    : backstop_(backstop)
    , window_(backstop / windowsPerBackstop)
    , read_(std::move(read))
    , start_(read_())
    , windowStart_(start_)
    , lastProgress_(start_.now)
{
}

bool HangWatch::hung()
{
    const ProgramTimes times = read_();
    const std::chrono::nanoseconds windowLength = times.now - windowStart_.now;
    if (windowLength >= window_) {
        if (othersTime(times) - othersTime(windowStart_) >= windowLength / idleShare)
            lastProgress_ = times.now;
        windowStart_ = times;
    }
    const bool stalled = times.now - lastProgress_ >= backstop_;
    const bool neverEnding = times.program - start_.program >= backstop_;
    return stalled || neverEnding;
}

HangWatch::Reading HangWatch::readingOfThisProgram()
{
    clockid_t waiter{};
    ::pthread_getcpuclockid(::pthread_self(), &waiter);
    return [waiter] {
        return ProgramTimes{std::chrono::steady_clock::now(), processorTime(CLOCK_PROCESS_CPUTIME_ID),
                            processorTime(waiter)};
    };
}

}  // namespace quessel::test
