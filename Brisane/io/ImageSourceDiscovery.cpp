#include "Brisane/io/ImageSourceDiscovery.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <system_error>

#include "Brisane/io/DecodeLanes.h"
#include "Brisane/io/SourceFileTypes.h"
#include "Brisane/platform/FileNameOrder.h"

namespace fs = std::filesystem;

namespace brisane {

namespace {

// Image types the program does not import: our stand-in for asking a type database whether
// an extension names an image type.
const std::set<std::string, std::less<>>& otherImageExtensions()
{
    static const std::set<std::string, std::less<>> set{
        // common formats
        "bmp", "dib", "gif", "webp", "heif", "heifs", "heics", "hif", "avif", "avci", "jxl", "jpe", "jfif",
        "jp2", "j2k", "jpf", "jpx", "jpm", "psd", "psb", "ico", "icns", "cur", "tga", "exr", "hdr", "pic",
        "pict", "pct", "svg", "svgz", "pbm", "pgm", "ppm", "pnm", "pfm", "xbm", "xpm", "sgi", "ras", "dds",
        "ktx", "astc", "jxr", "wdp", "hdp", "apng", "qoi",
        // camera RAW formats outside the importable set
        "crw", "orf", "rw2", "rwl", "pef", "srw", "x3f", "3fr", "fff", "mrw", "nrw", "sr2", "srf", "erf",
        "kdc", "dcr", "dcs", "mos", "iiq", "mef", "mdc", "raw", "cap", "eip", "ari", "gpr", "bay", "k25"};
    return set;
}

// One walk's state: its two lists and its per-extension verdict cache.
class Walk {
public:
    void addGiven(const fs::path& url)
    {
        std::error_code error;
        fs::file_status status = fs::status(url, error);  // follows links
        if (error || !fs::exists(status))
            return;
        if (fs::is_directory(status)) {
            addFolder(url);
            return;
        }
        if (isSupportedImageFile(url)) {
            images_.push_back(url);
            return;
        }
        std::error_code entryError;
        fs::file_status entryStatus = fs::symlink_status(url, entryError);
        if (!entryError && isUnsupportedImage(url, entryStatus))
            unsupported_.push_back(url);
    }

    ImageSourceCollection finish()
    {
        ImageSourceCollection collection;
        for (const fs::path& image : sortedUnique(std::move(images_)))
            collection.sources.push_back(SourcePair{image, std::nullopt});
        collection.unsupportedImageFiles = sortedUnique(std::move(unsupported_));
        return collection;
    }

private:
    struct Entry {
        fs::path url;
        fs::file_status status;  // of the entry itself, links not followed
        bool statusKnown;
    };

    void addFolder(const fs::path& folder)
    {
        std::vector<Entry> entries;
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error)
            return;
        for (; it != fs::directory_iterator(); it.increment(error)) {
            if (error)
                return;  // a listing that fails part-way contributes nothing
            const fs::directory_entry& entry = *it;
            std::string name = entry.path().filename().string();
            if (name.empty() || name.front() == '.')
                continue;
            std::error_code statusError;
            fs::file_status status = entry.symlink_status(statusError);
            entries.push_back(Entry{entry.path(), status, !statusError});
        }
        if (error)
            return;
        // Taken by name alone: an entry that is itself a folder but carries an image
        // extension is taken too (its decode fails later with the loader's error).
        for (const Entry& entry : entries)
            if (isSupportedImageFile(entry.url))
                images_.push_back(entry.url);
        for (const Entry& entry : entries)
            if (entry.statusKnown && isUnsupportedImage(entry.url, entry.status))
                unsupported_.push_back(entry.url);
    }

    bool isUnsupportedImage(const fs::path& url, fs::file_status entryStatus)
    {
        std::string extension = lowercasedExtension(url);
        if (extension.empty() || supportedExtensions().contains(extension))
            return false;
        auto cached = imageVerdicts_.find(extension);
        if (cached == imageVerdicts_.end())
            cached = imageVerdicts_.emplace(extension, isOtherImageExtension(extension)).first;
        return cached->second && fs::is_regular_file(entryStatus);
    }

    // Drops later duplicates (same absolute, lexically normalised path; links not
    // resolved), then sorts stably by file name.
    static std::vector<fs::path> sortedUnique(std::vector<fs::path> urls)
    {
        std::set<fs::path> seen;
        std::vector<fs::path> unique;
        for (fs::path& url : urls) {
            std::error_code error;
            fs::path key = fs::absolute(url, error);
            if (error)
                key = url;
            key = key.lexically_normal();
            if (!key.has_filename() && key.has_relative_path())
                key = key.parent_path();
            if (seen.insert(key).second)
                unique.push_back(std::move(url));
        }
        std::stable_sort(unique.begin(), unique.end(), [](const fs::path& a, const fs::path& b) {
            return naturalCompare(a.filename().string(), b.filename().string()) < 0;
        });
        return unique;
    }

    std::vector<fs::path> images_;
    std::vector<fs::path> unsupported_;
    std::map<std::string, bool, std::less<>> imageVerdicts_;
};

}  // namespace

bool isOtherImageExtension(const std::string& lowercasedExtension)
{
    return otherImageExtensions().contains(lowercasedExtension);
}

ImageSourceCollection walkImageSources(const std::vector<fs::path>& urls)
{
    Walk walk;
    for (const fs::path& url : urls)
        walk.addGiven(url);
    return walk.finish();
}

ImageSourceCollection collectImageSourcesReport(const std::vector<fs::path>& urls)
{
    return DecodeLanes::shared().runOnNextLightLane([&urls] { return walkImageSources(urls); });
}

std::vector<SourcePair> collectImageSources(const std::vector<fs::path>& urls)
{
    return collectImageSourcesReport(urls).sources;
}

std::optional<fs::path> siblingRawURL(const fs::path& url)
{
    if (isRawFile(url))
        return std::nullopt;
    static constexpr std::array<const char*, 6> order{"nef", "dng", "cr2", "cr3", "arw", "raf"};
    std::string base = deletingExtension(url).string();
    for (const char* extension : order) {
        std::string lower = extension;
        std::string upper = lower;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
            return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        });
        for (const std::string& candidateExtension : {upper, lower}) {
            fs::path candidate = base + "." + candidateExtension;
            std::error_code error;
            if (fs::exists(candidate, error))
                return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace brisane
