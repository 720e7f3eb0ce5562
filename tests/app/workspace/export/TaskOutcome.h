#pragma once

// Runs one of the model's tasks to its end on the bench and keeps what it gave or threw:
//
//   auto outcome = runToEnd(bench, model.availableExportDestination(folder, "a.jpg"));
//   EXPECT_EQ(outcome.value, folder / "a 2.jpg");

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/Tasks.h"
#include "app/workspace/export/ExportDestinationRefusal.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel::test {

template <typename T>
struct TaskOutcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool ended = false;

    // The error's message, or empty when the task gave a value.
    std::string errorMessage() const
    {
        if (!error)
            return {};
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& thrown) {
            return thrown.what();
        }
    }
    // The refusal it threw, if that is what it threw.
    std::optional<ExportDestinationRefusal> refusal() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const ExportDestinationRefusal& refusal) {
            return refusal;
        } catch (...) {
            return std::nullopt;
        }
    }
};

struct Nothing {};

namespace detail {

template <typename T>
Task<void> keepOutcome(Task<T> task, std::shared_ptr<TaskOutcome<T>> outcome)
{
    try {
        outcome->value = co_await task;
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->ended = true;
}

inline Task<void> keepVoidOutcome(Task<void> task, std::shared_ptr<TaskOutcome<Nothing>> outcome)
{
    try {
        co_await task;
        outcome->value = Nothing{};
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->ended = true;
}

}  // namespace detail

template <typename T>
TaskOutcome<T> runToEnd(ModelTestBench& bench, Task<T> task)
{
    auto outcome = std::make_shared<TaskOutcome<T>>();
    (void)bench.model().tasks().start(detail::keepOutcome(std::move(task), outcome));
    bench.scheduler.runUntil([&outcome] { return outcome->ended; });
    return *outcome;
}

inline TaskOutcome<Nothing> runToEnd(ModelTestBench& bench, Task<void> task)
{
    auto outcome = std::make_shared<TaskOutcome<Nothing>>();
    (void)bench.model().tasks().start(detail::keepVoidOutcome(std::move(task), outcome));
    bench.scheduler.runUntil([&outcome] { return outcome->ended; });
    return *outcome;
}

}  // namespace quessel::test
