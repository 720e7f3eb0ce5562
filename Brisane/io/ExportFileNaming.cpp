#include "Brisane/io/ExportFileNaming.h"

#include <sys/stat.h>

#include <string>

namespace brisane {

namespace fs = std::filesystem;

namespace {

bool nameTaken(const fs::path& path)
{
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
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
