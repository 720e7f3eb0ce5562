#include "Brisane/platform/LibraryModule.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <system_error>

namespace brisane {

namespace {

// The folder of the running executable, as the system tells it; none when it does not.
std::optional<std::filesystem::path> executableFolder()
{
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || executable.empty())
        return std::nullopt;
    return executable.parent_path();
}

}  // namespace

std::filesystem::path libraryModuleFile(std::string_view fileName)
{
    const std::optional<std::filesystem::path> folder = executableFolder();
    if (!folder)
        return {};
    const std::filesystem::path beside = *folder / fileName;
    std::error_code error;
    if (std::filesystem::is_regular_file(beside, error))
        return beside;
    return (*folder / ".." / "lib" / "quessel" / fileName).lexically_normal();
}

namespace {

// Whether `status` is of something only the user running the program or the system may change.
bool ownStatus(const struct stat& status)
{
    return (status.st_uid == ::geteuid() || status.st_uid == 0) && (status.st_mode & S_IWOTH) == 0;
}

// Whether the module at `file` (a full path without links) is the program's own: a regular file
// that only the user or the system may change, in a folder where no one else can replace it
// (others may not write there, or may only remove their own files).
bool isOwnModule(const std::filesystem::path& file)
{
    struct stat status {};
    struct stat folder {};
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || !ownStatus(status))
        return false;
    if (::stat(file.parent_path().c_str(), &folder) != 0)
        return false;
    return (folder.st_uid == ::geteuid() || folder.st_uid == 0)
        && ((folder.st_mode & S_IWOTH) == 0 || (folder.st_mode & S_ISVTX) != 0);
}

}  // namespace

void* libraryModuleEntry(const std::filesystem::path& file, const char* entryName, std::string& failure)
{
    if (!file.is_absolute()) {
        failure = "no module file named by its full path";
        return nullptr;
    }
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(file, error);
    if (error) {
        failure = "cannot open " + file.string() + ": " + error.message();
        return nullptr;
    }
    if (!isOwnModule(real)) {
        failure = real.string() + " is not the program's own (another user may change it)";
        return nullptr;
    }
    // Kept loaded until the process ends: what the module makes may live as long as the process.
    void* module = ::dlopen(real.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = ::dlerror();
        failure = reason ? reason : "cannot load " + real.string();
        return nullptr;
    }
    void* entry = ::dlsym(module, entryName);
    if (!entry) {
        ::dlclose(module);
        failure = real.string() + " is not this program's module";
        return nullptr;
    }
    return entry;
}

}  // namespace brisane
