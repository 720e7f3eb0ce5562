#pragma once

// How an addition names the image files it skipped because the program does not import their
// type: their extensions counted, and the notice's title.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/workspace/QueueValueTypes.h"

namespace quessel {

// The skipped files as an outcome: skippedUnsupported, or unsupportedOnly when nothing was
// added. `count` is the number of files; `extensions` their keys (".PSD": a dot and the
// extension in upper case), the most frequent first, equal counts in ascending key order.
WorkspaceModel::QueueAddOutcome collectFileExtensions(const std::vector<std::filesystem::path>& files,
                                                      bool nothingAdded);

// "Skipped 5 unsupported files (.GIF, .BMP, …)" or, when nothing was added, "Nothing added:
// 5 unsupported files (.GIF, …)": two keys shown, or one, then an ellipsis when there are more.
// The count is grouped in the user's locale.
std::string unsupportedFilesTitle(std::int64_t count, const std::vector<std::string>& extensions, bool nothingAdded);

}  // namespace quessel
