/*
 * Finds which of an export's two target paths are already occupied and builds the warning alert
 * that asks before they are overwritten. The list from filesAnExportReplaces is passed to
 * exportReplaceQuestion, whose wording depends on its order and size: one entry or two picks
 * singular or plural, and the first entry decides whether a lone file is described as the picture
 * or as its sidecar. Nothing is written or removed here.
 */
#include "app/workspace/export/ExportReplaceQuestion.h"

#include <sys/stat.h>

#include <cassert>
#include <string>

#include "Brisane/io/RecipeSidecar.h"

namespace quessel {

namespace {

// Anything at the path, a dangling link included: the writer would put its file in its place.
bool somethingStandsAt(const std::filesystem::path& path)
{
    struct stat status {};
    // lstat looks at the link itself, where stat would follow it and fail on a dangling one. Any
    // lstat error, not only a missing path, counts as nothing there.
    return ::lstat(path.c_str(), &status) == 0;
}

std::string quoted(const std::filesystem::path& path)
{
    return "\u201c" + path.string() + "\u201d";
}

std::string replacedFilesText(const std::filesystem::path& destination,
                              const std::vector<std::filesystem::path>& replaced)
{
    const std::string folder = quoted(destination.parent_path());
    if (replaced.size() > 1)
        return "Both are in " + folder + ". Exporting " + quoted(destination.filename())
               + " writes over the picture and the sidecar beside it.";
    // One path is left here. If it is not the destination it must be the sidecar, which the last
    // text explains.
    if (replaced.front() == destination)
        return "A file with that name is already in " + folder + ". Replacing it writes over its contents.";
    return "It is the sidecar of an earlier export in " + folder + ", recording how that picture was made. Exporting "
           + quoted(destination.filename()) + " writes the new picture's sidecar in its place.";
}

}  // namespace

std::vector<std::filesystem::path> filesAnExportReplaces(const std::filesystem::path& destination)
{
    std::vector<std::filesystem::path> replaced;
    // The destination goes first, so with both present front() is the picture and back() the
    // sidecar.
    for (const std::filesystem::path& path : {destination, brisane::recipeSidecarPath(destination)})
        if (somethingStandsAt(path))
            replaced.push_back(path);
    return replaced;
}

ModelHost::Alert exportReplaceQuestion(const std::filesystem::path& destination,
                                       const std::vector<std::filesystem::path>& replaced)
{
    // front() and back() below are undefined on an empty list, and the assert vanishes under
    // NDEBUG, so callers must ask only when something is replaced.
    assert(!replaced.empty());
    ModelHost::Alert alert;
    alert.style = ModelHost::AlertStyle::warning;
    if (replaced.size() == 1) {
        alert.message = quoted(replaced.front().filename()) + " already exists. Do you want to replace it?";
    } else {
        alert.message = quoted(replaced.front().filename()) + " and " + quoted(replaced.back().filename())
                        + " already exist. Do you want to replace them?";
    }
    alert.informativeText = replacedFilesText(destination, replaced);
    // The order is tied to exportReplaceButton, which is index 0.
    alert.buttons = {{"Replace", replaced.size() == 1 ? "Export in its place" : "Export in their place"},
                     {"Cancel", "Keep what is there and export nothing"}};
    return alert;
}

}  // namespace quessel
