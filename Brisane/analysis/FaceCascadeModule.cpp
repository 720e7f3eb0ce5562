#include "Brisane/analysis/FaceCascadeModule.h"

#include <spdlog/spdlog.h>

#include <string>

#include "Brisane/platform/LibraryModule.h"
#include "Brisane/platform/Logging.h"

namespace brisane {

std::filesystem::path faceCascadeModuleFile()
{
    return libraryModuleFile(faceCascadeModuleName);
}

const FaceCascadeFunctions* loadFaceCascadeModule(const std::filesystem::path& file)
{
    std::string failure;
    const auto entry = reinterpret_cast<FaceCascadeEntry>(libraryModuleEntry(file, faceCascadeEntryName, failure));
    const FaceCascadeFunctions* functions = entry ? entry() : nullptr;
    if (entry
        && (!functions || functions->interfaceVersion != faceCascadeInterfaceVersion || !functions->readClassifier
            || !functions->groupRectangles)) {
        failure = file.string() + " is not this program's module";
        functions = nullptr;
    }
    if (!functions)
        libraryLogger("Analysis")->info("Face detection unavailable: {}", failure);
    return functions;
}

}  // namespace brisane
