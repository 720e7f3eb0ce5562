#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/WallClock.h"
#include "app/workspace/persistence/WorkspaceStateStore.h"

namespace quessel::test {

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a folder, sorted.
inline std::vector<std::string> namesIn(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A wall clock that says what the test sets.
class FixedWallClock final : public WallClock {
public:
    explicit FixedWallClock(std::chrono::system_clock::time_point instant) : instant_(instant) {}
    std::chrono::system_clock::time_point now() const override { return instant_; }

private:
    std::chrono::system_clock::time_point instant_;
};

// 2024-03-05 21:59:58 UTC: 23:59:58 in the zone of ScopedTimeZone below.
inline std::chrono::system_clock::time_point lateOnTheFifthOfMarch()
{
    return std::chrono::system_clock::from_time_t(1709675998);
}

// Puts the process in a zone two hours east of UTC ("QST-2" in POSIX TZ form) while it lives.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone = "QST-2")
    {
        if (const char* previous = std::getenv("TZ"))
            previous_ = previous;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> previous_;
};

inline WorkspaceStateStore::PersistedJob jobAt(std::string sourcePath)
{
    WorkspaceStateStore::PersistedJob job;
    job.sourcePath = std::move(sourcePath);
    return job;
}

inline WorkspaceStateStore::State stateOf(std::vector<WorkspaceStateStore::PersistedJob> jobs,
                                          std::optional<std::string> activeSourcePath = std::nullopt)
{
    WorkspaceStateStore::State state;
    state.jobs = std::move(jobs);
    state.activeSourcePath = std::move(activeSourcePath);
    return state;
}

// The loaded state of an outcome, or a failure naming what came instead.
inline const WorkspaceStateStore::LoadedState* loadedOf(const WorkspaceStateStore::LoadOutcome& outcome)
{
    return std::get_if<WorkspaceStateStore::LoadedState>(&outcome);
}

}  // namespace quessel::test
