#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace quessel {

// Only one running copy works on the workspace: the copy that holds an exclusive advisory lock
// on "WorkspaceState.lock" in the data folder, beside "WorkspaceState.json". The lock never
// waits, and it belongs to the open descriptor, so a copy that crashes or is killed loses it
// with its process and no lock file left behind blocks the next launch. The file's contents
// are never read or written; it is not deleted.
class SingleInstanceLock {
public:
    struct Acquired {
        std::unique_ptr<SingleInstanceLock> lock;
    };
    struct Unavailable {
        std::string reason;  // "could not open <path>: Permission denied (errno 13)"
    };
    struct HeldByAnotherCopy {};
    using AcquireOutcome = std::variant<Acquired, Unavailable, HeldByAnotherCopy>;

    // The two system calls `acquire` makes (each returns -1 and sets errno on failure); tests
    // put failing stand-ins in their place.
    struct SystemCalls {
        std::function<int(const char* path, int flags, unsigned mode)> open;
        std::function<int(int descriptor, int operation)> flock;
        static SystemCalls posix();
    };

    // The data folder ("Quessel" in the generic data location) + "WorkspaceState.lock";
    // nothing when the system names no data location.
    static std::optional<std::filesystem::path> lockFileURL();

    // Creates the lock file's folder when missing, opens the file (creating it empty) and takes
    // the lock without waiting. Called once, early in the launch, on the main thread.
    static AcquireOutcome acquire(const std::filesystem::path& lockURL, const SystemCalls& calls = SystemCalls::posix());

    ~SingleInstanceLock();  // closes the descriptor, which releases the lock
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;

    const std::filesystem::path& url() const { return url_; }
    int descriptor() const { return descriptor_; }

private:
    SingleInstanceLock(std::filesystem::path url, int descriptor);

    std::filesystem::path url_;
    int descriptor_ = -1;
};

// The system's message for an error number, then " (errno N)": "Permission denied (errno 13)".
std::string errnoDescription(int code);

}  // namespace quessel
