#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quessel {

template <typename T>
class Task;

// The long edge of the image in `url` read from its header (brisane::headerLongEdge) on the
// export header-read queue; the task waits without blocking the main thread. Nothing for a
// file that cannot be read.
Task<std::optional<std::int64_t>> readHeaderLongEdge(std::filesystem::path url);

}  // namespace quessel
