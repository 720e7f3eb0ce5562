/*
 * Locates the face cascade module and loads its function table, logging the reason at info level
 * when that fails.
 */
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
    // Filled in by the loader and read only when no table comes back; callers get null and no
    // exception from this check.
    std::string failure;
    const FaceCascadeFunctions* functions =
        libraryModuleTable<FaceCascadeFunctions>(file, faceCascadeEntryName, faceCascadeInterfaceVersion, failure);
    if (!functions)
        libraryLogger("Analysis")->info("Face detection unavailable: {}", failure);
    return functions;
}

}  // namespace brisane
