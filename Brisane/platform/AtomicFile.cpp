#include "Brisane/platform/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace brisane::atomicfile {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(const char* what, const fs::path& path, int error)
{
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

[[noreturn]] void throwErrno(const char* what, const fs::path& from, const fs::path& to, int error)
{
    throw fs::filesystem_error(what, from, to, std::error_code(error, std::generic_category()));
}

fs::path folderOf(const fs::path& path)
{
    fs::path parent = path.parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

// renameat2(RENAME_NOREPLACE), or link + unlink on file systems that do not offer it: both
// fail with EEXIST rather than replace anything.
int renameNoReplace(const fs::path& from, const fs::path& to)
{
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

// The rename and the flush of the folder that makes it durable.
void moveIntoPlace(const fs::path& temporary, const fs::path& destination, InstallMode mode)
{
    if (mode == InstallMode::replaceExisting) {
        if (::rename(temporary.c_str(), destination.c_str()) != 0)
            throwErrno("Could not replace", temporary, destination, errno);
    } else if (int error = renameNoReplace(temporary, destination); error != 0) {
        throwErrno("Could not move", temporary, destination, error);
    }
    syncDirectory(folderOf(destination));
}

}  // namespace

HiddenTemporaryDirectory::HiddenTemporaryDirectory(const fs::path& destination)
{
    std::string pattern = (folderOf(destination) / ".quessel-install-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throwErrno("Could not create a temporary directory", folderOf(destination), errno);
    path_ = pattern;
}

HiddenTemporaryDirectory::~HiddenTemporaryDirectory()
{
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void writeAll(int descriptor, std::span<const std::byte> bytes, const fs::path& pathForErrors)
{
    const std::byte* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = ::write(descriptor, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("Could not write", pathForErrors, errno);
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
}

void syncAndClose(int descriptor, const fs::path& pathForErrors)
{
    if (::fsync(descriptor) != 0) {
        int error = errno;
        ::close(descriptor);
        throwErrno("Could not flush", pathForErrors, error);
    }
    // close(2) must not be retried after EINTR on Linux: the descriptor is gone either way.
    if (::close(descriptor) != 0 && errno != EINTR)
        throwErrno("Could not close", pathForErrors, errno);
}

void syncFile(const fs::path& file)
{
    int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (descriptor < 0)
        throwErrno("Could not open for flushing", file, errno);
    syncAndClose(descriptor, file);
}

void syncDirectory(const fs::path& directory)
{
    int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        throwErrno("Could not open folder for flushing", directory, errno);
    syncAndClose(descriptor, directory);
}

void installFile(const fs::path& temporary, const fs::path& destination, InstallMode mode)
{
    syncFile(temporary);
    moveIntoPlace(temporary, destination, mode);
}

void writeFileAtomically(const fs::path& destination, std::span<const std::byte> bytes, InstallMode mode)
{
    HiddenTemporaryDirectory directory(destination);
    fs::path temporary = directory.path() / destination.filename();
    int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0)
        throwErrno("Could not create", temporary, errno);
    try {
        writeAll(descriptor, bytes, temporary);
    } catch (...) {
        ::close(descriptor);
        throw;
    }
    syncAndClose(descriptor, temporary);
    moveIntoPlace(temporary, destination, mode);
}

void writeFileAtomically(const fs::path& destination, std::string_view text, InstallMode mode)
{
    writeFileAtomically(destination, std::as_bytes(std::span(text.data(), text.size())), mode);
}

}  // namespace brisane::atomicfile
