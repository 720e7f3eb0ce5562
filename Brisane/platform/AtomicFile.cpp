#include "Brisane/platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "Brisane/platform/AtomicFileFaults.h"
#include "Brisane/platform/FileSystemError.h"
#include "Brisane/platform/SerialQueue.h"
#include "Brisane/platform/Uuid.h"

namespace brisane::atomicfile {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view savingSuffix = ".saving";

// Every hidden name an install makes beside a destination starts with this.
constexpr std::string_view installPrefix = ".quessel-install-";

std::atomic<bool> unnamedFilesAllowed{true};

// A refusal of the system, described by what was being done: saving `subject` (a file) or
// into it (a folder), or reading it. `path` is where the call failed.
[[noreturn]] void throwErrno(FileTask task, const fs::path& subject, const fs::path& path, int error)
{
    throw FileSystemError(task, subject, path, std::error_code(error, std::generic_category()));
}

[[noreturn]] void throwErrno(FileTask task, const fs::path& subject, const fs::path& from, const fs::path& to,
                             int error)
{
    throw FileSystemError(task, subject, from, to, std::error_code(error, std::generic_category()));
}

fs::path folderOf(const fs::path& path)
{
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// The system call's result, or -1 with errno set to the injected error.
template <class Call>
auto unlessInjected(FaultPoint point, const fs::path& path, Call call)
{
    if (int error = injectedError(point, path); error != 0) {
        errno = error;
        return decltype(call())(-1);
    }
    return call();
}

// renameat2(RENAME_NOREPLACE), or link + unlink on file systems that do not offer it: both
// fail with EEXIST rather than replace anything.
int renameNoReplace(const fs::path& from, const fs::path& to)
{
    if (int error = injectedError(FaultPoint::rename, to); error != 0)
        return error;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    int error = errno;
    if (error != EINVAL && error != ENOSYS && error != ENOTSUP)
        return error;
    if (::link(from.c_str(), to.c_str()) != 0)
        return errno;
    ::unlink(from.c_str());
    return 0;
}

// fsync(2) followed by a checked close(2) of `path`; the descriptor is closed on every path. A
// folder has its own flush point and a close that cannot lose anything. A failure is described
// as `task` on `subject`.
void flushAndClose(int descriptor, const fs::path& path, FileTask task, const fs::path& subject,
                   FaultPoint flushPoint, std::optional<FaultPoint> closePoint)
{
    if (unlessInjected(flushPoint, path, [&] { return ::fsync(descriptor); }) != 0) {
        int error = errno;
        ::close(descriptor);
        throwErrno(task, subject, path, error);
    }
    int closed = ::close(descriptor);
    if (closePoint) {
        if (int error = injectedError(*closePoint, path); error != 0) {
            closed = -1;
            errno = error;
        }
    }
    // close(2) must not be retried after EINTR on Linux: the descriptor is gone either way.
    if (closed != 0 && errno != EINTR)
        throwErrno(task, subject, path, errno);
}

// Where the files that installs replaced are let go of.
SerialQueue& replacedFileQueue()
{
    static SerialQueue* const queue = new SerialQueue("com.orvel.Quessel.replaced-files");  // never destroyed: an export may outlive statics
    return *queue;
}

// The file a replacing rename is about to take the name of, kept open across the rename so
// that it is not freed inside it: freeing a large file's blocks can take long (on a file system
// mounted with discard, the rename of a 45 MB export over the last one waited 20–30 ms for the
// device). The file is let go of on a queue of its own once the new one is in place. Holds
// nothing when there is no file at the destination; a link is held itself, not followed.
class ReplacedFileHold {
public:
    explicit ReplacedFileHold(const fs::path& destination)
        : descriptor_(::open(destination.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC))
    {
    }
    ~ReplacedFileHold()
    {
        if (descriptor_ < 0)
            return;
        const int descriptor = descriptor_;
        try {
            replacedFileQueue().async([descriptor] { ::close(descriptor); });
        } catch (...) {
            ::close(descriptor);
        }
    }
    ReplacedFileHold(const ReplacedFileHold&) = delete;
    ReplacedFileHold& operator=(const ReplacedFileHold&) = delete;

private:
    int descriptor_;
};

// The rename and the flush of the folder that makes it durable.
void moveIntoPlace(const fs::path& temporary, const fs::path& destination, InstallMode mode)
{
    std::optional<ReplacedFileHold> replaced;
    if (mode == InstallMode::replaceExisting) {
        replaced.emplace(destination);
        if (unlessInjected(FaultPoint::rename, destination,
                           [&] { return ::rename(temporary.c_str(), destination.c_str()); }) != 0)
            throwErrno(FileTask::saveFile, destination, temporary, destination, errno);
    } else if (int error = renameNoReplace(temporary, destination); error != 0) {
        throwErrno(FileTask::saveFile, destination, temporary, destination, error);
    }
    syncDirectory(folderOf(destination));
}

// A new file opened for writing on its way to `destination`; fails if anything is already there.
int createExclusively(const fs::path& file, const fs::path& destination)
{
    int descriptor = unlessInjected(FaultPoint::create, file, [&] {
        return ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
    if (descriptor < 0)
        throwErrno(FileTask::saveFile, destination, file, errno);
    return descriptor;
}

// Writes every byte to `file`'s descriptor, retrying after interruptions and short writes; a
// failure names `destination`, where the file is going.
void writeAllFor(int descriptor, std::span<const std::byte> bytes, const fs::path& file, const fs::path& destination)
{
    const std::byte* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = unlessInjected(FaultPoint::write, file, [&] { return ::write(descriptor, next, left); });
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(FileTask::saveFile, destination, file, errno);
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Writes, flushes and closes the new `file` on its way to `destination`, which failures name;
// the descriptor is closed on every path.
void writeSyncAndClose(int descriptor, std::span<const std::byte> bytes, const fs::path& file,
                       const fs::path& destination)
{
    try {
        writeAllFor(descriptor, bytes, file, destination);
    } catch (...) {
        ::close(descriptor);
        throw;
    }
    flushAndClose(descriptor, file, FileTask::saveFile, destination, FaultPoint::flush, FaultPoint::close);
}

// Flushes `file`, written by someone else on its way to `destination`, which failures name.
void syncFileFor(const fs::path& file, const fs::path& destination)
{
    int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        throwErrno(FileTask::saveFile, destination, file, errno);
    flushAndClose(descriptor, file, FileTask::saveFile, destination, FaultPoint::flush, FaultPoint::close);
}

fs::path descriptorPath(int descriptor)
{
    return fs::path("/proc/self/fd") / std::to_string(descriptor);
}

// An unnamed file in the folder of `destination`, open for reading and writing, or -1 where
// the file system (or a kernel without O_TMPFILE, or a system without /proc to name it by)
// does not allow one.
int openUnnamedFile(const fs::path& destination)
{
    const fs::path folder = folderOf(destination);
    if (!unnamedFilesAllowed.load())
        return -1;
    int descriptor = unlessInjected(FaultPoint::create, destination,
                                    [&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); });
    if (descriptor < 0) {
        int error = errno;
        if (error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS)
            return -1;
        throwErrno(FileTask::saveIntoFolder, folder, folder, error);
    }
    struct stat opened, named;
    if (::fstat(descriptor, &opened) != 0 || ::stat(descriptorPath(descriptor).c_str(), &named) != 0
        || opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
        ::close(descriptor);
        return -1;
    }
    // Held while the file lives, so that the hidden name it may get just before it replaces the
    // destination is never taken for an abandoned one.
    ::flock(descriptor, LOCK_EX | LOCK_NB);
    return descriptor;
}

// Whether the entry `name` of `folder` is an abandoned install: removes it when it is.
void removeIfAbandoned(int folder, const fs::path& folderPath, const char* name)
{
    int entry = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (entry < 0)
        return;
    struct stat status;
    bool ours = ::fstat(entry, &status) == 0 && status.st_uid == ::geteuid()
        && (S_ISDIR(status.st_mode) || S_ISREG(status.st_mode));
    // A lock nobody holds means the process that made the entry is gone.
    if (ours && ::flock(entry, LOCK_EX | LOCK_NB) == 0) {
        struct stat now;
        bool same = ::fstatat(folder, name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == status.st_ino
            && now.st_dev == status.st_dev;
        if (same && S_ISDIR(status.st_mode)) {
            std::error_code ignored;
            fs::remove_all(folderPath / name, ignored);
        } else if (same) {
            ::unlinkat(folder, name, 0);
        }
    }
    ::close(entry);
}

}  // namespace

void setUnnamedTemporaryFilesAllowed(bool allowed)
{
    unnamedFilesAllowed.store(allowed);
}

void removeAbandonedInstallFiles(const fs::path& folder)
{
    int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return;
    DIR* listing = ::fdopendir(descriptor);
    if (!listing) {
        ::close(descriptor);
        return;
    }
    while (dirent* entry = ::readdir(listing))
        if (std::string_view(entry->d_name).starts_with(installPrefix))
            removeIfAbandoned(descriptor, folder, entry->d_name);
    ::closedir(listing);  // closes the descriptor
}

HiddenTemporaryDirectory::HiddenTemporaryDirectory(const fs::path& destination)
{
    const fs::path folder = folderOf(destination);
    removeAbandonedInstallFiles(folder);
    // Between mkdtemp and the lock another process's clean-up may take the new directory for
    // an abandoned one: then it is gone (or going) once the lock is ours, and a new one is made.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::string pattern = (folder / (std::string(installPrefix) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throwErrno(FileTask::saveIntoFolder, folder, folder, errno);
        int lock = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (lock >= 0 && ::flock(lock, LOCK_EX) == 0) {
            struct stat locked, named;
            if (::fstat(lock, &locked) == 0 && ::lstat(pattern.c_str(), &named) == 0
                && locked.st_ino == named.st_ino && locked.st_dev == named.st_dev) {
                path_ = pattern;
                lock_ = lock;
                return;
            }
        }
        if (lock >= 0)
            ::close(lock);
    }
    throwErrno(FileTask::saveIntoFolder, folder, folder, EAGAIN);
}

HiddenTemporaryDirectory::~HiddenTemporaryDirectory()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    ::close(lock_);
}

TemporaryFile::TemporaryFile(const fs::path& destination, const std::string& fallbackName)
{
    const fs::path folder = folderOf(destination);
    descriptor_ = openUnnamedFile(destination);
    if (descriptor_ >= 0) {
        path_ = descriptorPath(descriptor_);
        removeAbandonedInstallFiles(folder);
        return;
    }
    directory_ = std::make_unique<HiddenTemporaryDirectory>(destination);
    path_ = directory_->path() / fallbackName;
}

TemporaryFile::~TemporaryFile()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

void TemporaryFile::writeBack() const
{
    auto writeOut = [this](int descriptor) {
        if (unlessInjected(FaultPoint::writeBack, path_, [&] { return ::fsync(descriptor); }) != 0)
            writeBackError_.store(errno);
    };
    if (isUnnamed()) {
        writeOut(descriptor_);
        return;
    }
    int descriptor = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        return;
    writeOut(descriptor);
    ::close(descriptor);
}

void TemporaryFile::install(const fs::path& destination, InstallMode mode)
{
    if (int error = writeBackError_.load(); error != 0)
        throwErrno(FileTask::saveFile, destination, destination, error);
    if (!isUnnamed()) {
        installFile(path_, destination, mode);
        return;
    }
    if (unlessInjected(FaultPoint::flush, destination, [&] { return ::fsync(descriptor_); }) != 0)
        throwErrno(FileTask::saveFile, destination, destination, errno);
    auto linkTo = [&](const fs::path& name) {
        return ::linkat(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    };
    std::optional<ReplacedFileHold> replaced;
    if (mode == InstallMode::neverReplace) {
        if (unlessInjected(FaultPoint::rename, destination, [&] { return linkTo(destination); }) != 0)
            throwErrno(FileTask::saveFile, destination, destination, errno);
    } else {
        // A name first, then the one-step replace. The hidden name lives for two system calls;
        // the lock on the file keeps it from being taken for an abandoned one meanwhile.
        const fs::path hidden = folderOf(destination) / (std::string(installPrefix) + Uuid::random().toString());
        replaced.emplace(destination);
        if (linkTo(hidden) != 0)
            throwErrno(FileTask::saveFile, destination, destination, errno);
        if (unlessInjected(FaultPoint::rename, destination,
                           [&] { return ::rename(hidden.c_str(), destination.c_str()); }) != 0) {
            int error = errno;
            ::unlink(hidden.c_str());
            throwErrno(FileTask::saveFile, destination, destination, error);
        }
    }
    syncDirectory(folderOf(destination));
}

void writeAll(int descriptor, std::span<const std::byte> bytes, const fs::path& pathForErrors)
{
    writeAllFor(descriptor, bytes, pathForErrors, pathForErrors);
}

void syncAndClose(int descriptor, const fs::path& pathForErrors)
{
    flushAndClose(descriptor, pathForErrors, FileTask::saveFile, pathForErrors, FaultPoint::flush, FaultPoint::close);
}

void syncFile(const fs::path& file)
{
    syncFileFor(file, file);
}

void syncDirectory(const fs::path& directory)
{
    int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        throwErrno(FileTask::saveIntoFolder, directory, directory, errno);
    flushAndClose(descriptor, directory, FileTask::saveIntoFolder, directory, FaultPoint::flushFolder, std::nullopt);
}

void installFile(const fs::path& temporary, const fs::path& destination, InstallMode mode)
{
    syncFileFor(temporary, destination);
    moveIntoPlace(temporary, destination, mode);
}

void writeFileAtomically(const fs::path& destination, std::span<const std::byte> bytes, InstallMode mode)
{
    TemporaryFile temporary(destination, destination.filename().string());
    if (temporary.isUnnamed()) {
        writeAll(temporary.descriptor(), bytes, destination);
        temporary.install(destination, mode);
        return;
    }
    writeSyncAndClose(createExclusively(temporary.path(), destination), bytes, temporary.path(), destination);
    moveIntoPlace(temporary.path(), destination, mode);
}

void writeFileAtomically(const fs::path& destination, std::string_view text, InstallMode mode)
{
    writeFileAtomically(destination, std::as_bytes(std::span(text.data(), text.size())), mode);
}

fs::path savingTemporaryFor(const fs::path& destination, const Uuid& id)
{
    return folderOf(destination) /
           ("." + destination.filename().string() + "." + id.toString() + std::string(savingSuffix));
}

bool isSavingTemporaryOf(std::string_view name, std::string_view destinationName)
{
    // "." + destinationName + "." + UUID + ".saving"
    const std::size_t prefixLength = destinationName.size() + 2;
    if (name.size() <= prefixLength + savingSuffix.size() || name[0] != '.' ||
        name.substr(1, destinationName.size()) != destinationName || name[prefixLength - 1] != '.' ||
        !name.ends_with(savingSuffix))
        return false;
    const std::string_view middle = name.substr(prefixLength, name.size() - prefixLength - savingSuffix.size());
    return Uuid::fromString(middle).has_value();
}

void removeSavingTemporaries(const fs::path& destination) noexcept
{
    try {
        const std::string destinationName = destination.filename().string();
        std::error_code error;
        for (fs::directory_iterator entry(folderOf(destination), error), end; !error && entry != end;
             entry.increment(error)) {
            if (isSavingTemporaryOf(entry->path().filename().string(), destinationName)) {
                std::error_code ignored;
                fs::remove(entry->path(), ignored);
            }
        }
    } catch (...) {
        // Clearing up is best effort: a save that cannot be cleared away stays hidden.
    }
}

void writeFileThroughSavingTemporary(const fs::path& destination, std::span<const std::byte> bytes)
{
    const fs::path temporary = savingTemporaryFor(destination, Uuid::random());
    const int descriptor = createExclusively(temporary, destination);
    try {
        writeSyncAndClose(descriptor, bytes, temporary, destination);
        if (unlessInjected(FaultPoint::rename, destination,
                           [&] { return ::rename(temporary.c_str(), destination.c_str()); }) != 0)
            throwErrno(FileTask::saveFile, destination, temporary, destination, errno);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    syncDirectory(folderOf(destination));
}

void writeFileThroughSavingTemporary(const fs::path& destination, std::string_view text)
{
    writeFileThroughSavingTemporary(destination, std::as_bytes(std::span(text.data(), text.size())));
}

void moveWithoutReplacing(const fs::path& from, const fs::path& to)
{
    if (int error = renameNoReplace(from, to); error != 0)
        throwErrno(FileTask::saveFile, to, from, to, error);
}

std::string readFile(const fs::path& file, std::size_t maximumSize)
{
    int descriptor;
    do {
        descriptor = unlessInjected(FaultPoint::open, file, [&] {
            return ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        });
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        throwErrno(FileTask::readFile, file, file, errno);
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};

    std::string content;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
        if (static_cast<std::uintmax_t>(status.st_size) > maximumSize)
            throwErrno(FileTask::readFile, file, file, EFBIG);
        content.reserve(static_cast<std::size_t>(status.st_size));
    }
    char buffer[65536];
    for (;;) {
        ssize_t got = unlessInjected(FaultPoint::read, file, [&] { return ::read(descriptor, buffer, sizeof buffer); });
        if (got == 0)
            return content;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throwErrno(FileTask::readFile, file, file, errno);
        }
        if (static_cast<std::size_t>(got) > maximumSize - content.size())
            throwErrno(FileTask::readFile, file, file, EFBIG);  // grown since, or a device that never ends
        content.append(buffer, static_cast<std::size_t>(got));
    }
}

}  // namespace brisane::atomicfile
