#pragma once

// Tasks the workspace tests hand the model where work should stay busy until it is cancelled, and
// a task that keeps what another task answers.

#include <chrono>
#include <optional>

#include "app/platform/Tasks.h"
#include "app/workspace/PendingLibraryTypes.h"

namespace quessel::test {

// Sleeps for an hour: busy until the test cancels it.
inline Task<void> waitForAnHour()
{
    using namespace std::chrono_literals;
    co_await sleepFor(1h);
}

// A scene analysis that takes an hour and finds nothing.
inline Task<SceneAnalysisResult> analyseForAnHour()
{
    using namespace std::chrono_literals;
    co_await sleepFor(1h);
    co_return SceneAnalysisResult{};
}

// Awaits `task` and keeps its answer in `result`.
template <typename T>
Task<void> keepResult(Task<T> task, std::optional<T>& result)
{
    result = co_await task;
}

}  // namespace quessel::test
