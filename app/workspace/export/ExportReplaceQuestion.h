#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "app/workspace/ports/ModelHost.h"

namespace quessel {

// What an export to a file chosen in the save panel would replace: the file itself and the
// sidecar beside it ("<name>.quessel.json"), each when something stands at its path. The
// sidecar may be another export's (a JPEG's, when a TIFF of the same name is chosen).
std::vector<std::filesystem::path> filesAnExportReplaces(const std::filesystem::path& destination);

// The one question asked before such an export, naming every file it replaces and their folder.
// The first button replaces; "Cancel" exports nothing.
ModelHost::Alert exportReplaceQuestion(const std::filesystem::path& destination,
                                       const std::vector<std::filesystem::path>& replaced);
inline constexpr std::size_t exportReplaceButton = 0;

}  // namespace quessel
