#pragma once

#include <filesystem>
#include <optional>

namespace quessel {

// Where the application keeps what outlives a run. No organisation name is set, so both sit
// directly under the system's generic locations:
//   data folder           generic data location + "Quessel" (~/.local/share/Quessel): the
//                         workspace file, its lock and the thumbnail-analysis cache;
//   configuration folder  generic configuration location + "Quessel" (~/.config/Quessel): the
//                         preferences file.
// Nothing when the system names no such location. The folders are not created here.
std::optional<std::filesystem::path> dataFolder();
std::optional<std::filesystem::path> configurationFolder();

}  // namespace quessel
