#include "app/workspace/persistence/SingleInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "app/workspace/persistence/ApplicationFolders.h"

namespace quessel {

namespace {

bool hasFileSystemRepresentation(const std::filesystem::path& path)
{
    return path.native().find('\0') == std::string::npos;
}

std::optional<std::string> folderCreationFailure(const std::filesystem::path& folder)
{
    std::error_code error;
    if (folder.empty())
        return std::nullopt;  // a bare file name: the current folder
    if (!hasFileSystemRepresentation(folder))
        error = std::make_error_code(std::errc::invalid_argument);
    else
        std::filesystem::create_directories(folder, error);
    if (!error)
        return std::nullopt;
    return "could not create " + folder.string() + ": " + error.message();
}

int lockRetryingInterruptions(const SingleInstanceLock::SystemCalls& calls, int descriptor)
{
    int result;
    do {
        result = calls.flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    return result;
}

}  // namespace

SingleInstanceLock::SystemCalls SingleInstanceLock::SystemCalls::posix()
{
    return {
        .open = [](const char* path, int flags, unsigned mode) { return ::open(path, flags, static_cast<mode_t>(mode)); },
        .flock = [](int descriptor, int operation) { return ::flock(descriptor, operation); },
    };
}

std::optional<std::filesystem::path> SingleInstanceLock::lockFileURL()
{
    auto folder = dataFolder();
    if (!folder)
        return std::nullopt;
    return *folder / "WorkspaceState.lock";
}

SingleInstanceLock::AcquireOutcome SingleInstanceLock::acquire(const std::filesystem::path& lockURL,
                                                               const SystemCalls& calls)
{
    if (auto failure = folderCreationFailure(lockURL.parent_path()))
        return Unavailable{*failure};

    int descriptor = -1;
    int openError = EINVAL;
    if (hasFileSystemRepresentation(lockURL)) {
        descriptor = calls.open(lockURL.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
        openError = errno;
    }
    if (descriptor < 0)
        return Unavailable{"could not open " + lockURL.string() + ": " + errnoDescription(openError)};

    if (lockRetryingInterruptions(calls, descriptor) == 0)
        return Acquired{std::unique_ptr<SingleInstanceLock>(new SingleInstanceLock(lockURL, descriptor))};
    int lockError = errno;
    ::close(descriptor);
    if (lockError == EWOULDBLOCK)
        return HeldByAnotherCopy{};
    return Unavailable{"could not lock " + lockURL.string() + ": " + errnoDescription(lockError)};
}

SingleInstanceLock::SingleInstanceLock(std::filesystem::path url, int descriptor)
    : url_(std::move(url)), descriptor_(descriptor)
{
}

SingleInstanceLock::~SingleInstanceLock()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
    descriptor_ = -1;
}

std::string errnoDescription(int code)
{
    return std::system_category().message(code) + " (errno " + std::to_string(code) + ")";
}

}  // namespace quessel
