/*
 * Turns the paths of skipped files into ranked extension keys and into the wording of the notice.
 * One function tallies the files by key, sorts the keys by frequency and packs them with the file
 * count into an outcome. The other prints a title from such a count and list, showing the keys in
 * the order given, so it relies on the ranking done before.
 */
#include "app/workspace/UnsupportedFiles.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <utility>

#include <QLocale>

namespace quessel {

namespace {

std::string extensionKey(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();  // with its dot, or empty
    // A name such as "README" has no extension and is counted under ".", the key that "scan." gets
    // as well.
    if (extension.empty())
        extension = ".";
    // Upper case makes ".gif" and ".GIF" one key. The unsigned char parameter matters:
    // std::toupper is undefined for negative values, which bytes of non-ASCII names can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return extension;
}

std::string countText(std::int64_t count)
{
    if (count == 1)
        return "1 unsupported file";
    return QLocale().toString(static_cast<qlonglong>(count)).toStdString() + " unsupported files";
}

}  // namespace

WorkspaceModel::QueueAddOutcome collectFileExtensions(const std::vector<std::filesystem::path>& files,
                                                      bool nothingAdded)
{
    std::map<std::string, std::int64_t> counts;  // ascending keys: the order among equal counts
    for (const std::filesystem::path& file : files)
        ++counts[extensionKey(file)];
    std::vector<std::pair<std::string, std::int64_t>> ordered(counts.begin(), counts.end());
    // Only the counts are compared, so the sort must be stable to keep the map's key order among
    // ties: .BMP 1, .GIF 3, .PSD 1 becomes .GIF, .BMP, .PSD.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<std::string> extensions;
    for (auto& [key, count] : ordered)
        extensions.push_back(std::move(key));
    const auto fileCount = static_cast<std::int64_t>(files.size());
    return nothingAdded ? WorkspaceModel::QueueAddOutcome::unsupportedOnly(fileCount, std::move(extensions))
                        : WorkspaceModel::QueueAddOutcome::skippedUnsupported(fileCount, std::move(extensions));
}

std::string unsupportedFilesTitle(std::int64_t count, const std::vector<std::string>& extensions, bool nothingAdded)
{
    // Capped by the list's size so that the loop stays in range. With three keys and something
    // added, two are shown and the ellipsis follows.
    const std::size_t shown = std::min<std::size_t>(nothingAdded ? 1 : 2, extensions.size());
    std::string keys;
    for (std::size_t index = 0; index < shown; ++index)
        keys += (index == 0 ? "" : ", ") + extensions[index];
    if (extensions.size() > shown)
        keys += ", \u2026";
    return (nothingAdded ? "Nothing added: " : "Skipped ") + countText(count) + " (" + keys + ")";
}

}  // namespace quessel
