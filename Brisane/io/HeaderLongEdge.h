#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace brisane {

// The long edge in pixels of the image in the file, read from its header without decoding any
// pixels: for a camera RAW file the size LibRaw develops, otherwise the picture the decoder
// decodes (a TIFF's first full-resolution page, the primary image of a HEIF file, the one image
// of a JPEG or PNG file), judged by its content. Nothing for a file that cannot be
// read, holds none of these or names no positive size. Never throws; safe on any thread.
std::optional<std::int64_t> headerLongEdge(const std::filesystem::path& url);

}  // namespace brisane
