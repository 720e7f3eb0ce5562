#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quessel {

// The keys by which a file's path is compared with the queue's source files: the path
// standardized, that path with its symbolic links resolved, its folder resolved followed by its
// last component, and that resolved again; each in canonical composition, then lower-cased.
// Resolution never fails: the part of a path that does not exist is kept as written.
std::set<std::string> exportPathKeys(const std::filesystem::path& url);

// The first of `sources` that an export at `destination`, or its settings sidecar, would
// replace: one that shares a path key with either, or, when either exists, one that is the
// same file (device and inode, links followed). Nothing when none would be. Sources are only
// looked at on disk when the destination or its sidecar exists.
std::optional<std::filesystem::path> firstReplacedSource(const std::filesystem::path& destination,
                                                         const std::vector<std::filesystem::path>& sources);

}  // namespace quessel
