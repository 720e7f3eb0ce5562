/*
 * Checks that a name can only mean one entry of a folder, and asks the file system how long such a
 * name may be.
 */
#include "app/workspace/export/SingleFileName.h"

#include <unistd.h>

#include "Brisane/io/RecipeSidecar.h"

namespace quessel {

bool isSingleFileName(std::string_view name, std::size_t nameLimit)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    const std::string sidecar = brisane::recipeSidecarPath(std::filesystem::path(std::string(name))).string();
    return name.size() <= nameLimit && sidecar.size() <= nameLimit;
}

std::size_t fileNameLimit(const std::filesystem::path& folder)
{
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf returns -1 both on failure and when there is no fixed limit; either way 255
    // applies.
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

}  // namespace quessel
