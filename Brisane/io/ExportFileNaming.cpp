#include "Brisane/io/ExportFileNaming.h"

#include <sys/stat.h>

#include <string>

#include "Brisane/io/RecipeSidecar.h"

namespace brisane {

namespace fs = std::filesystem;

namespace {

bool somethingExistsAt(const fs::path& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

// Taken by anything at the name or at its sidecar's: an export there would replace the record
// of another export (a JPEG's, say, by a TIFF's of the same name).
bool nameTaken(const fs::path& path)
{
    return somethingExistsAt(path) || somethingExistsAt(recipeSidecarPath(path));
}

}  // namespace

fs::path freeExportPath(const fs::path& sourceURL, const fs::path& folder, std::string_view extension)
{
    const std::string base = sourceURL.stem().string() + "_positive";
    const std::string suffix = "." + std::string(extension);
    fs::path candidate = folder / (base + suffix);
    for (int counter = 2; nameTaken(candidate); ++counter)
        candidate = folder / (base + " " + std::to_string(counter) + suffix);
    return candidate;
}

}  // namespace brisane
