#pragma once

#include <chrono>
#include <cstdio>
#include <utility>

// Runs one step of a measuring tool and prints how long it took on standard error, its name in a
// column `width` characters wide; returns the step's result.
template <typename Function>
auto timedStep(const char* what, int width, Function&& function)
{
    const auto start = std::chrono::steady_clock::now();
    auto result = std::forward<Function>(function)();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%-*s %9.1f ms\n", width, what, ms);
    return result;
}
