#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace brisane {

// Which files the loader takes, judged by name alone (never by content). Extensions are
// compared lower-cased; the extension is the text after the last dot of the file name, so a
// name without a dot has none and matches nothing. The sets are built once and never change.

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
