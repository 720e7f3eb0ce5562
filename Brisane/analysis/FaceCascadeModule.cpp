#include "Brisane/analysis/FaceCascadeModule.h"

#include <dlfcn.h>

#include <spdlog/spdlog.h>

#include <optional>
#include <string>
#include <system_error>

#include "Brisane/platform/Logging.h"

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

std::filesystem::path faceCascadeModuleFile()
{
    const std::optional<std::filesystem::path> folder = executableFolder();
    if (!folder)
        return {};
    const std::filesystem::path beside = *folder / faceCascadeModuleName;
    const std::filesystem::path installed = (*folder / ".." / "lib" / "quessel" / faceCascadeModuleName).lexically_normal();
    std::error_code error;
    if (std::filesystem::is_regular_file(beside, error))
        return beside;
    return installed;
}

const FaceCascadeFunctions* loadFaceCascadeModule(const std::filesystem::path& file)
{
    const auto unavailable = [](const std::string& reason) -> const FaceCascadeFunctions* {
        libraryLogger("Analysis")->info("Face detection unavailable: {}", reason);
        return nullptr;
    };
    // Only a file named by its full path: a bare name would send the loader through the folders
    // the environment names.
    if (!file.is_absolute())
        return unavailable("no face search module");
    // Kept loaded until the process ends: the classifiers it makes live as long as their detector.
    void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* reason = ::dlerror();
        return unavailable(reason ? reason : "no face search module at " + file.string());
    }
    const auto entry = reinterpret_cast<FaceCascadeEntry>(::dlsym(module, faceCascadeEntryName));
    const FaceCascadeFunctions* functions = entry ? entry() : nullptr;
    if (!functions || functions->interfaceVersion != faceCascadeInterfaceVersion || !functions->readClassifier
        || !functions->groupRectangles) {
        ::dlclose(module);
        return unavailable(file.string() + " is not this program's face search module");
    }
    return functions;
}

}  // namespace brisane
