#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "Brisane/io/ImageSourceCollection.h"
#include "Brisane/io/SourcePair.h"

namespace brisane {

// Turns dropped or chosen files and folders into frames. Folders are listed one level deep
// without hidden entries; every file with a supported extension becomes a source of its own
// (a RAW file beside a scan included: nothing is paired here); image files of other types
// are reported as unsupported. Duplicates (by normalised path) are dropped and both lists
// come out in natural, case-insensitive file-name order. Never fails: whatever cannot be
// read is left out. Runs on the next light decode lane and blocks until done.
ImageSourceCollection collectImageSourcesReport(const std::vector<std::filesystem::path>& urls);
// The same walk, returning only the sources.
std::vector<SourcePair> collectImageSources(const std::vector<std::filesystem::path>& urls);

// The walk itself, on the calling thread.
ImageSourceCollection walkImageSources(const std::vector<std::filesystem::path>& urls);

// Whether files with this (lower-case) extension are images of a type the program does not
// import (GIF, BMP, WebP, HEIF, other camera RAW formats…).
bool isOtherImageExtension(const std::string& lowercasedExtension);

// A camera RAW file with the same base name in the same folder as a scan, for callers that
// pair the two themselves; none for a RAW file or when no such entry exists. Tries each RAW
// extension in upper case, then in lower case.
std::optional<std::filesystem::path> siblingRawURL(const std::filesystem::path& url);

}  // namespace brisane
