#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace quessel {

// The names of every entry directly inside `folder`, hidden ones included, spelled as the
// file system spells them. A folder that cannot be listed (missing, no permission) gives none.
std::unordered_set<std::string> listExportFolderNames(const std::filesystem::path& folder);

// The first path in `folder` at which nothing exists now, neither at the path nor at its
// export sidecar's (the path with its extension replaced by "quessel.json"): `fileName`, then
// its stem, " 2" and its extension, " 3" and so on. Existence is tested with lstat, so a
// dangling symbolic link takes its name. The extension is everything from the last "." (none without a dot).
// Nothing is created or reserved.
std::filesystem::path freeExportDestination(const std::filesystem::path& folder, std::string_view fileName);

}  // namespace quessel
