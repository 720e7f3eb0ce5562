/*
 * Works out why a set of given paths yielded no image, and tells a path that is gone from one that
 * merely cannot be read. Each given folder is first listed one level deep for visible subfolders,
 * and those are then searched together, within shared bounds, for a supported image. A listing
 * failure is only remembered during the first pass, because an image found in the second outranks
 * it. Results travel through locals and return values, and file system errors become outcomes
 * instead of exceptions.
 */
#include "app/workspace/EmptyDropProbe.h"

#include <cerrno>
#include <system_error>

#include <sys/stat.h>

#include "Brisane/io/SourceFileTypes.h"

namespace quessel {

namespace {

bool isHidden(const std::filesystem::path& entry)
{
    // A path ending in a separator has an empty file name, and front() on an empty string is
    // undefined, hence the test for empty first.
    const std::string name = entry.filename().string();
    return !name.empty() && name.front() == '.';
}

// The entry's own type, a symbolic link not followed; nothing when it cannot be read.
std::optional<bool> isDirectoryEntry(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    const std::filesystem::file_status status = entry.symlink_status(error);
    if (error)
        return std::nullopt;
    return std::filesystem::is_directory(status);
}

// Lists the folder's visible subfolders into `subfolders`; false when it cannot be listed.
bool collectSubfolders(const std::filesystem::path& folder, std::vector<std::filesystem::path>& subfolders)
{
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error)
        return false;
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        if (error)
            return false;
        if (isHidden(entries->path()))
            continue;
        // An entry whose type cannot be read counts as no folder, and so does a symbolic link to a
        // folder.
        if (isDirectoryEntry(*entries).value_or(false))
            subfolders.push_back(entries->path());
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if the
    // listing were complete; only the error code tells the two apart. Subfolders found before the
    // failure stay in the list and are still searched.
    return !error;
}

}  // namespace

WorkspaceModel::QueueAddOutcome classifyEmptyDrop(const std::vector<std::filesystem::path>& urls)
{
    bool unreadable = false;
    std::vector<std::filesystem::path> subfolders;
    for (const std::filesystem::path& url : urls) {
        std::error_code error;
        // Unlike isDirectoryEntry this follows symbolic links, so a given link to a folder is
        // listed.
        if (!std::filesystem::is_directory(url, error))
            continue;  // plain files and missing items
        if (!collectSubfolders(url, subfolders))
            unreadable = true;
    }
    if (!subfolders.empty() && subfoldersContainSupportedImages(subfolders))
        return WorkspaceModel::QueueAddOutcome::imagesInSubfolders();
    if (unreadable)
        return WorkspaceModel::QueueAddOutcome::unreadableFolder();
    return WorkspaceModel::QueueAddOutcome::nothingFound();
}

bool subfoldersContainSupportedImages(const std::vector<std::filesystem::path>& folders)
{
    std::size_t visited = 0;  // shared by all folders
    for (const std::filesystem::path& folder : folders) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator entries(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        if (error)
            continue;
        for (const std::filesystem::recursive_directory_iterator end; entries != end; entries.increment(error)) {
            if (error)
                break;  // the rest of this folder cannot be reached
            if (isHidden(entries->path())) {
                // Without this the next increment would descend into the hidden folder, since
                // skipping an entry does not skip its contents.
                entries.disable_recursion_pending();
                continue;
            }
            // Entry 20000 is still examined; the next one ends the whole search, not just this
            // folder. Hidden entries are not counted.
            if (++visited > emptyDropProbeEntryLimit)
                return false;
            if (brisane::isSupportedImageFile(entries->path())) {
                const std::optional<bool> isDirectory = isDirectoryEntry(*entries);
                if (!isDirectory || !*isDirectory)
                    return true;  // a folder that merely carries an image's extension is looked into
            }
            // Depth starts at 0 for the folder's own entries, so with a limit of 3 entries at
            // depth 2 are examined but not entered.
            if (entries.depth() + 1 >= emptyDropProbeDepth)
                entries.disable_recursion_pending();
        }
    }
    return false;
}

bool fileIsMissing(const std::filesystem::path& url)
{
    struct stat status {};
    // stat follows links, so a link whose target is gone counts as missing.
    if (::stat(url.c_str(), &status) == 0)
        return false;
    return errno == ENOENT || errno == ENOTDIR;
}

}  // namespace quessel
