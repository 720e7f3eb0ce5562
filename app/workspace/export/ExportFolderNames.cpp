#include "app/workspace/export/ExportFolderNames.h"

#include <sys/stat.h>

#include <system_error>

#include "Brisane/io/RecipeSidecar.h"

namespace quessel {

namespace {

bool somethingExistsAt(const std::filesystem::path& path)
{
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// A name is taken by anything at its path or at its sidecar's: an export there would replace
// the record of another export (a JPEG's, say, by a TIFF's of the same name).
bool exportNameTaken(const std::filesystem::path& candidate)
{
    return somethingExistsAt(candidate) || somethingExistsAt(brisane::recipeSidecarPath(candidate));
}

}  // namespace

std::unordered_set<std::string> listExportFolderNames(const std::filesystem::path& folder)
{
    std::unordered_set<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    for (const std::filesystem::directory_iterator end; !error && entries != end; entries.increment(error))
        names.insert(entries->path().filename().string());
    if (error)
        return {};  // a listing cut short counts as none, like one that never started
    return names;
}

std::filesystem::path freeExportDestination(const std::filesystem::path& folder, std::string_view fileName)
{
    const std::size_t dot = fileName.rfind('.');
    const std::string_view stem = dot == std::string_view::npos ? fileName : fileName.substr(0, dot);
    const std::string_view extension = dot == std::string_view::npos ? std::string_view{} : fileName.substr(dot);

    std::filesystem::path candidate = folder / fileName;
    for (long long number = 2; exportNameTaken(candidate); ++number)
        candidate = folder / (std::string(stem) + " " + std::to_string(number) + std::string(extension));
    return candidate;
}

}  // namespace quessel
