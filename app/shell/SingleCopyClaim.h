#pragma once

// The one claim of the workspace per process. The copy that takes the workspace lock is the
// one that builds a workspace; a copy that finds the lock held by another builds none and
// quits; when the lock cannot be taken at all, the program runs on without single-copy
// protection. The outcome is kept for the rest of the process (with the lock itself) and
// never reset. Main thread.

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "app/workspace/persistence/SingleInstanceLock.h"

namespace quessel {

class SingleCopyClaim {
public:
    enum class State { notYetClaimed, acquired, unavailable, heldByAnotherCopy };

    using LockFileLocator = std::function<std::optional<std::filesystem::path>()>;

    SingleCopyClaim() = default;
    SingleCopyClaim(const SingleCopyClaim&) = delete;
    SingleCopyClaim& operator=(const SingleCopyClaim&) = delete;

    // The claim of this process, shared by the launch and the root of the main window.
    static SingleCopyClaim& ofProcess();

    // Claims once: finds the lock file, takes the lock and writes one line to `log` when the
    // lock is unavailable or held by another copy. Later calls return the stored answer and
    // log nothing. False only when another copy holds the workspace.
    bool claim(const LockFileLocator& lockFileURL = SingleInstanceLock::lockFileURL,
               const SingleInstanceLock::SystemCalls& calls = SingleInstanceLock::SystemCalls::posix());
    bool claim(const LockFileLocator& lockFileURL, const SingleInstanceLock::SystemCalls& calls, std::ostream& log);

    State state() const { return state_; }
    // The lock this process holds (acquired only).
    const SingleInstanceLock* lock() const { return lock_.get(); }
    // Why the lock could not be taken (unavailable only).
    const std::string& unavailableReason() const { return unavailableReason_; }
    // The lock file asked for at the claim, when there was one: where another copy is reached.
    const std::optional<std::filesystem::path>& lockFileURL() const { return lockFileURL_; }

private:
    State state_ = State::notYetClaimed;
    std::unique_ptr<SingleInstanceLock> lock_;
    std::string unavailableReason_;
    std::optional<std::filesystem::path> lockFileURL_;
};

// The process's claim, as the launch asks for it.
bool claimSingleCopy();

}  // namespace quessel
