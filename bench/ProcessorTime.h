#pragma once

#include <sys/resource.h>

#include <benchmark/benchmark.h>

// User and system time of every thread of the process so far, in seconds: the work done, which a
// busy machine disturbs less than the wall-clock time.
inline double processorSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Reports the processor time spent since it was made, per iteration, as the counter
// cpuMsPerIteration.
class CpuTimer {
public:
    CpuTimer() : start_(processorSeconds()) {}
    void report(benchmark::State& state) const
    {
        state.counters["cpuMsPerIteration"] = 1e3 * (processorSeconds() - start_) / double(state.iterations());
    }

private:
    double start_;
};
