#pragma once

// What a file holds, judged by its first bytes (never by its name).

#include <filesystem>

namespace brisane {

enum class ImageContentType { jpeg, png, tiff, heif, unknown };

// The content type of the file; `unknown` for anything else, including camera RAW formats
// that are not TIFF-based (CR3, RAF) and files that cannot be read.
ImageContentType detectImageContentType(const std::filesystem::path& url);

// Whether the file's content is an ordinary image: JPEG, PNG or HEIF. TIFF content never
// counts (TIFF-based camera RAW files look the same), nor does an unreadable file.
bool hasNonRawImageContent(const std::filesystem::path& url);

}  // namespace brisane
