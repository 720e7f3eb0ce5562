#pragma once

#include <filesystem>
#include <string_view>

namespace brisane {

// The first free name for an export of `sourceURL` in `folder`: "<source name without its last
// extension>_positive.<extension>", then "… 2", "… 3" and so on. A name is taken by anything at
// its path, a dangling symbolic link included (a move onto it could never succeed), or at its
// sidecar's path (recipeSidecarPath), so that no export's sidecar replaces another's. Every
// export format shares this rule; only the extension differs.
std::filesystem::path freeExportPath(const std::filesystem::path& sourceURL, const std::filesystem::path& folder,
                                     std::string_view extension);

}  // namespace brisane
