#pragma once

#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace brisane {

// Which files the loader takes, judged by name alone (never by content). Extensions are
// compared lower-cased; the extension is the text after the last dot of the file name, so a
// name without a dot has none and matches nothing. The sets are built once and never change.

// One kind of file the loader imports: its lower-case extension, the MIME type the system's type
// database gives files of that extension (the type a file manager offers them to applications
// under) and whether it is a camera RAW file.
struct SourceFileType {
    std::string_view extension;
    std::string_view mimeType;
    bool raw;
};

// The loader's table of file kinds, scans first, then camera RAW: every set below derives from it.
std::span<const SourceFileType> sourceFileTypes();
// The distinct MIME types of that table, in its order: what the desktop entry says it opens.
std::vector<std::string_view> sourceMimeTypes();

// Every extension the loader imports: scans (jpg, jpeg, tif, tiff, png, heic) and camera RAW.
const std::set<std::string, std::less<>>& supportedExtensions();
// The camera RAW extensions: nef, dng, cr2, cr3, arw, raf.
const std::set<std::string, std::less<>>& rawExtensions();
// The files decoded on the heavy decode lanes: the RAW extensions plus tif and tiff.
const std::set<std::string, std::less<>>& heavyExtensions();

// The lower-cased text after the last dot of the file name; empty when there is no dot.
std::string lowercasedExtension(const std::filesystem::path& url);
// The path without that extension and its dot (same folder, same base name).
std::filesystem::path deletingExtension(const std::filesystem::path& url);

bool isSupportedImageFile(const std::filesystem::path& url);
bool isRawFile(const std::filesystem::path& url);
bool isHeavyDecodeFile(const std::filesystem::path& url);

}  // namespace brisane
