#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace quessel {

// Whether `name` names one entry directly inside a folder whose names may be `nameLimit`
// bytes long: not empty, not "." or "..", no "/" and no NUL, and both the name and the name of
// its settings sidecar within the limit. A batch name that is not refuses the whole batch.
bool isSingleFileName(std::string_view name, std::size_t nameLimit);

// The longest name the file system of `folder` takes, in bytes (255 when it does not say).
// Blocks on the file system: call it off the main thread.
std::size_t fileNameLimit(const std::filesystem::path& folder);

}  // namespace quessel
