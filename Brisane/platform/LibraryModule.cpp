#include "Brisane/platform/LibraryModule.h"

#include <dlfcn.h>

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

void* libraryModuleEntry(const std::filesystem::path& file, const char* entryName, std::string& failure)
{
    if (!file.is_absolute()) {
        failure = "no module file named by its full path";
        return nullptr;
    }
    // Kept loaded until the process ends: what the module makes may live as long as the process.
    void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = ::dlerror();
        failure = reason ? reason : "cannot load " + file.string();
        return nullptr;
    }
    void* entry = ::dlsym(module, entryName);
    if (!entry) {
        ::dlclose(module);
        failure = file.string() + " is not this program's module";
        return nullptr;
    }
    return entry;
}

}  // namespace brisane
