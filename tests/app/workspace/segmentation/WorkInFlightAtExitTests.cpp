// A program that ends while work it started still runs on one of the process's queues ends
// cleanly: that work reads nothing the program's exit destroys. Each test runs a program
// (tests/app/helpers/WorkInFlightAtExit.cpp) that holds the work until its exit has destroyed the
// static objects made after a given point and then lets it run, many times over; every run must
// end with status 0. Before the loggers and the scene-class tables were kept for good, the model
// load crashed in spdlog's destroyed registry and the scene analysis read destroyed tables.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestPaths.h"

extern char** environ;

namespace quessel {
namespace {

namespace fs = std::filesystem;

// Runs, a few at once, each run's standard output and error kept in a file of its own.
constexpr int helperRuns = 24;
constexpr int helperRunsAtOnce = 4;

// How one run ended, in words: "" for status 0.
std::string exitDescription(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? "" : "status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status))
        return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
    return "status word " + std::to_string(status);
}

pid_t startHelperRun(const std::string& mode, const fs::path& output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::string program = WORK_IN_FLIGHT_AT_EXIT;
    std::string argument = mode;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << "posix_spawn " << program;
    return spawned == 0 ? pid : 0;
}

std::string helperOutput(const fs::path& file)
{
    std::ifstream stream(file);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

// The helper program's runs in `mode`, `helperRuns` times: how each run that did not end with status 0
// ended, with what it wrote.
std::vector<std::string> failedHelperRuns(const std::string& mode)
{
    test::TemporaryDirectory outputs;
    std::vector<std::string> failures;
    for (int first = 0; first < helperRuns; first += helperRunsAtOnce) {
        std::vector<std::pair<pid_t, fs::path>> running;
        for (int run = first; run < first + helperRunsAtOnce && run < helperRuns; ++run) {
            const fs::path output = outputs / ("run " + std::to_string(run) + ".txt");
            if (const pid_t pid = startHelperRun(mode, output))
                running.emplace_back(pid, output);
        }
        for (const auto& [pid, output] : running) {
            int status = 0;
            if (::waitpid(pid, &status, 0) != pid) {
                failures.push_back("waitpid failed");
                continue;
            }
            if (const std::string end = exitDescription(status); !end.empty())
                failures.push_back(end + ": " + helperOutput(output));
        }
    }
    return failures;
}

std::string listedFailures(const std::vector<std::string>& failures)
{
    std::string text;
    for (const std::string& failure : failures)
        text += "\n  " + failure;
    return text;
}

TEST(WorkInFlightAtExit, AModelLoadThatLogsOnceTheExitHasBegunEndsCleanly)
{
    const std::vector<std::string> failures = failedHelperRuns("model-load");
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << helperRuns << " runs failed:" << listedFailures(failures);
}

TEST(WorkInFlightAtExit, ASceneAnalysisThatReadsTheSceneClassTablesOnceTheExitHasBegunEndsCleanly)
{
    const std::vector<std::string> failures = failedHelperRuns("scene-analysis");
    EXPECT_TRUE(failures.empty()) << failures.size() << " of " << helperRuns << " runs failed:" << listedFailures(failures);
}

}  // namespace
}  // namespace quessel
