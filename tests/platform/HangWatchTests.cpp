// The hang watch of the tests' waits: a slow run of work on other threads never reads as a hang,
// however long it lasts; no progress, or work that never ends, does. Played on scripted readings
// of a program second by second, then checked on this program's own readings.

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include "tests/support/HangWatch.h"

namespace quessel::test {
namespace {

using namespace std::chrono_literals;

// A program over time: what its other threads and its waiting thread use of a processor each
// second, before and after a moment when the other threads stop.
struct HangWatchScript {
    const char* name;
    std::chrono::nanoseconds othersPerSecond;
    std::chrono::nanoseconds waiterPerSecond;
    std::optional<int> othersStopAt;  // seconds; never when empty
    std::optional<int> hungAt;        // the first second the watch says hung; never when empty
};

constexpr auto hangWatchBackstop = 100s;
constexpr int hangWatchSecondsPlayed = 1000;

// Plays `script` a second at a time; the first second at which the watch says hung.
std::optional<int> hangWatchFirstHungSecond(const HangWatchScript& script)
{
    ProgramTimes times{std::chrono::steady_clock::time_point(1h), 0ns, 0ns};
    HangWatch watch(hangWatchBackstop, [&times] { return times; });
    for (int second = 1; second <= hangWatchSecondsPlayed; ++second) {
        const bool othersRun = !script.othersStopAt || second <= *script.othersStopAt;
        const std::chrono::nanoseconds others = othersRun ? script.othersPerSecond : 0ns;
        times.now += 1s;
        times.waiter += script.waiterPerSecond;
        times.program += others + script.waiterPerSecond;
        if (watch.hung())
            return second;
    }
    return std::nullopt;
}

TEST(HangWatch, TellsASlowRunFromAHang)
{
    const HangWatchScript scripts[] = {
        {"nothing runs", 0ns, 0ns, std::nullopt, 100},
        {"only the waiting thread goes round", 0ns, 500ms, std::nullopt, 100},
        {"idle threads waking now and then", 500us, 1ms, std::nullopt, 100},
        {"work crawling on a loaded machine", 5ms, 1ms, std::nullopt, std::nullopt},
        {"work using just short of the backstop in processor time", 95ms, 1ms, std::nullopt, std::nullopt},
        {"work that stops after a while", 1s, 1ms, 35, 140},
        {"work that never ends, on four processors", 4s, 0ns, std::nullopt, 25},
    };
    for (const HangWatchScript& script : scripts)
        EXPECT_EQ(hangWatchFirstHungSecond(script), script.hungAt) << script.name;
}

std::chrono::nanoseconds hangWatchThreadTime()
{
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

// Keeps the calling thread's processor busy until it has used `amount` of it.
void hangWatchCompute(std::chrono::nanoseconds amount)
{
    const std::chrono::nanoseconds until = hangWatchThreadTime() + amount;
    std::atomic<unsigned> sink = 0;
    while (hangWatchThreadTime() < until)
        sink.fetch_add(1, std::memory_order_relaxed);
}

std::chrono::nanoseconds hangWatchOthersTime(const ProgramTimes& times)
{
    return times.program - times.waiter;
}

TEST(HangWatch, ReadsTheOtherThreadsProcessorTimeWithoutTheWaitingThreads)
{
    const HangWatch::Reading read = HangWatch::readingOfThisProgram();
    const ProgramTimes before = read();
    hangWatchCompute(50ms);
    const ProgramTimes afterWaiting = read();
    std::thread other([] { hangWatchCompute(50ms); });
    other.join();
    const ProgramTimes afterOther = read();

    EXPECT_GE(afterWaiting.waiter - before.waiter, 50ms);
    EXPECT_LT(hangWatchOthersTime(afterWaiting) - hangWatchOthersTime(before), 50ms) << "the waiter's own time";
    EXPECT_GE(hangWatchOthersTime(afterOther) - hangWatchOthersTime(afterWaiting), 50ms) << "the other thread's";
}

}  // namespace
}  // namespace quessel::test
