#include "Brisane/io/SourceFileTypes.h"

#include <algorithm>

namespace brisane {

using ExtensionSet = std::set<std::string, std::less<>>;

const ExtensionSet& supportedExtensions()
{
    static const ExtensionSet set{"jpg", "jpeg", "tif", "tiff", "png", "heic", "nef", "dng", "cr2", "cr3", "arw", "raf"};
    return set;
}

const ExtensionSet& rawExtensions()
{
    static const ExtensionSet set{"nef", "dng", "cr2", "cr3", "arw", "raf"};
    return set;
}

const ExtensionSet& heavyExtensions()
{
    static const ExtensionSet set = [] {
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
    auto dot = name.rfind('.');
    if (dot == std::string::npos)
        return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) {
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
