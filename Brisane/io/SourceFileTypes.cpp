/*
 * Judges a file by the text after the last dot of its name, using one constant table of
 * extensions, MIME types and a RAW flag. The supported and RAW sets are filtered from that table
 * on first use, and the heavy set is the RAW one with the two TIFF spellings added by hand. Each
 * predicate lower-cases the extension and looks it up in its set. A new RAW row therefore reaches
 * all three predicates, while a new scan type counts as heavy only if it is inserted there too.
 */
#include "Brisane/io/SourceFileTypes.h"

#include <algorithm>
#include <array>

namespace brisane {

namespace {

// HEIC files are named by their own type, an alias of the HEIF type in the shared MIME database:
// HEIF files of other extensions (heif, hif) are not imported.
constexpr std::array<SourceFileType, 12> fileTypes{{
    {"jpg", "image/jpeg", false},
    {"jpeg", "image/jpeg", false},
    {"tif", "image/tiff", false},
    {"tiff", "image/tiff", false},
    {"png", "image/png", false},
    {"heic", "image/heic", false},
    {"nef", "image/x-nikon-nef", true},
    {"dng", "image/x-adobe-dng", true},
    {"cr2", "image/x-canon-cr2", true},
    {"cr3", "image/x-canon-cr3", true},
    {"arw", "image/x-sony-arw", true},
    {"raf", "image/x-fuji-raf", true},
}};

}  // namespace

using ExtensionSet = std::set<std::string, std::less<>>;

std::span<const SourceFileType> sourceFileTypes()
{
    return fileTypes;
}

std::vector<std::string_view> sourceMimeTypes()
{
    std::vector<std::string_view> types;
    // jpg and jpeg share a type, as do tif and tiff, so twelve rows give ten types; keeping the
    // first occurrence preserves the table's order.
    for (const SourceFileType& type : fileTypes)
        if (std::find(types.begin(), types.end(), type.mimeType) == types.end())
            types.push_back(type.mimeType);
    return types;
}

const ExtensionSet& supportedExtensions()
{
    // Filled on the first call; C++ guarantees that a static local is initialised once even when
    // threads race to it.
    static const ExtensionSet set = [] {
        ExtensionSet extensions;
        for (const SourceFileType& type : fileTypes)
            extensions.emplace(type.extension);
        return extensions;
    }();
    return set;
}

const ExtensionSet& rawExtensions()
{
    static const ExtensionSet set = [] {
        ExtensionSet extensions;
        for (const SourceFileType& type : fileTypes)
            if (type.raw)
                extensions.emplace(type.extension);
        return extensions;
    }();
    return set;
}

const ExtensionSet& heavyExtensions()
{
    static const ExtensionSet set = [] {
        // A copy, so the insertions below leave the RAW set as it was.
        ExtensionSet heavy = rawExtensions();
        heavy.insert("tif");
        heavy.insert("tiff");
        return heavy;
    }();
    return set;
}

std::string lowercasedExtension(const std::filesystem::path& url)
{
    std::string name = url.filename().string();
    // Unlike path::extension(), this gives the hidden file ".jpg" the extension jpg; "scan." gets
    // an empty one, which matches nothing.
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
        // Only ASCII letters change, whatever the locale, so the bytes of UTF-8 names pass through
        // intact.
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return extension;
}

std::filesystem::path deletingExtension(const std::filesystem::path& url)
{
    std::string name = url.filename().string();
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return url;
    // Only the last dot counts: "roll.01.NEF" becomes "roll.01".
    return url.parent_path() / name.substr(0, dot);
}

bool isSupportedImageFile(const std::filesystem::path& url)
{
    return supportedExtensions().contains(lowercasedExtension(url));
}

bool isRawFile(const std::filesystem::path& url)
{
    return rawExtensions().contains(lowercasedExtension(url));
}

bool isHeavyDecodeFile(const std::filesystem::path& url)
{
    return heavyExtensions().contains(lowercasedExtension(url));
}

}  // namespace brisane
