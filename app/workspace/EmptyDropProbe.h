#pragma once

// What the model looks at on disk when an addition found no image to add, and whether a saved
// frame's file is gone. Free functions touching no model state; the probe runs on its own
// serial queue (WorkspaceModel::emptyDropOutcome).

#include <cstddef>
#include <filesystem>
#include <vector>

#include "app/workspace/QueueValueTypes.h"

namespace quessel {

// The probe's bounds: entries examined across all subfolders, and levels below each (its own
// entries are level 1).
inline constexpr std::size_t emptyDropProbeEntryLimit = 20000;
inline constexpr int emptyDropProbeDepth = 3;

// Why the given files and folders gave no image: imagesInSubfolders when a given folder's
// subfolders hold one (this wins), else unreadableFolder when a given folder could not be
// listed, else nothingFound. Plain files and missing items are passed over; hidden entries
// are skipped.
WorkspaceModel::QueueAddOutcome classifyEmptyDrop(const std::vector<std::filesystem::path>& urls);

// Whether a file of a supported type lies in one of the folders, at most three levels down,
// hidden entries skipped; false once 20000 entries were examined. Errors are passed over.
bool subfoldersContainSupportedImages(const std::vector<std::filesystem::path>& folders);

// True only when the path's status cannot be read because it does not exist (ENOENT) or a
// part of it is not a folder (ENOTDIR); a file we may not read is not missing.
bool fileIsMissing(const std::filesystem::path& url);

}  // namespace quessel
