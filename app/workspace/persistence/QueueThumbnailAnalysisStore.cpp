#include "app/workspace/persistence/QueueThumbnailAnalysisStore.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <system_error>
#include <utility>
#include <vector>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/platform/AtomicFile.h"
#include "Brisane/platform/Json.h"
#include "Brisane/platform/NumberFormat.h"
#include "app/workspace/persistence/ApplicationFolders.h"
#include "app/workspace/persistence/BuildIdentity.h"
#include "app/workspace/persistence/StandardizedPath.h"

namespace quessel {

namespace fs = std::filesystem;
using brisane::JsonKeyOrder;
using brisane::JsonLayout;
using brisane::JsonReader;
using brisane::JsonValue;

namespace {

// 2001-01-01 00:00 UTC, the origin of "lastUsed".
constexpr std::chrono::sys_seconds referenceDate{std::chrono::seconds{978'307'200}};

std::string compactText(const JsonValue& value)
{
    return brisane::writeJson(value, JsonKeyOrder::lexicographic, JsonLayout::compact);
}

JsonValue headerJson(const QueueThumbnailAnalysisStore::Header& header)
{
    JsonValue object = JsonValue::object();
    object.set("analysisVersion", header.analysisVersion);
    object.set("detectorVersion", header.detectorVersion);
    object.set("osBuild", header.osBuild);
    object.set("appBuild", header.appBuild);
    return object;
}

QueueThumbnailAnalysisStore::Header headerFromJson(const JsonReader& reader)
{
    reader.requireObject();
    return {
        .analysisVersion = reader.string("analysisVersion"),
        .detectorVersion = reader.string("detectorVersion"),
        .osBuild = reader.string("osBuild"),
        .appBuild = reader.string("appBuild"),
    };
}

}  // namespace

std::optional<QueueThumbnailAnalysisStore::FileIdentity> QueueThumbnailAnalysisStore::FileIdentity::of(
    const fs::path& file)
{
    struct stat status {};
    if (file.native().find('\0') != std::string::npos || ::stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{
        .size = static_cast<std::int64_t>(status.st_size),
        .modified = static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9,
        .inode = static_cast<std::uint64_t>(status.st_ino),
        .device = static_cast<std::int64_t>(status.st_dev),
    };
}

QueueThumbnailAnalysisStore::Header QueueThumbnailAnalysisStore::Header::current()
{
    return {
        .analysisVersion = brisane::CoreImageConversionEngine::qsAnalysisVersion,
        .detectorVersion = brisane::CoreImageConversionEngine::qsFilmTypeDetectorVersion,
        .osBuild = operatingSystemBuild(),
        .appBuild = applicationBuild(),
    };
}

std::optional<fs::path> QueueThumbnailAnalysisStore::standardFileURL()
{
    auto folder = dataFolder();
    if (!folder)
        return std::nullopt;
    return *folder / fileName;
}

QueueThumbnailAnalysisStore::QueueThumbnailAnalysisStore(std::optional<fs::path> url, int analysisPixelSize)
    : QueueThumbnailAnalysisStore(std::move(url), analysisPixelSize, Seams{})
{
}

QueueThumbnailAnalysisStore::QueueThumbnailAnalysisStore(std::optional<fs::path> url, int analysisPixelSize,
                                                         Seams seams)
    : url_(std::move(url))
    , analysisPixelSize_(analysisPixelSize)
    , header_(seams.header ? std::move(*seams.header) : Header::current())
    , clock_(std::move(seams.clock))
    , delayedSubmit_(std::move(seams.delayedSubmit))
{
    if (!delayedSubmit_)
        delayedSubmit_ = [this](std::chrono::milliseconds delay, std::function<void()> fire) {
            queue_.asyncAfter(delay, std::move(fire));
        };
}

QueueThumbnailAnalysisStore::~QueueThumbnailAnalysisStore() = default;

std::optional<std::string> QueueThumbnailAnalysisStore::entryKey(const fs::path& fileURL, const FileIdentity& identity,
                                                                 int analysisPixelSize,
                                                                 const brisane::QSAnalysisOptions& options)
{
    std::string optionsText;
    try {
        optionsText = compactText(options.toJson());  // refuses numbers that are not finite
    } catch (const brisane::JsonError&) {
        return std::nullopt;
    }
    std::string key = entryKeyPrefix(fileURL);
    key += std::to_string(identity.size) + "|";
    key += brisane::formatShortest(identity.modified) + "|";
    key += std::to_string(identity.inode) + "|";
    key += std::to_string(identity.device) + "|";
    key += std::to_string(analysisPixelSize) + "|";
    key += optionsText;
    return key;
}

std::string QueueThumbnailAnalysisStore::entryKeyPrefix(const fs::path& fileURL)
{
    return standardizedPath(fileURL) + std::string("\0|", 2);
}

// --- the public operations: each hands its work to the queue ---

void QueueThumbnailAnalysisStore::load()
{
    queue_.async([this] { loadOnQueue(); });
}

void QueueThumbnailAnalysisStore::enableWrites()
{
    queue_.async([this] {
        writesEnabled_ = true;
        if (dirty_ && !writeScheduled_)
            scheduleWrite();
    });
}

QueueThumbnailAnalysisStore::Lookup QueueThumbnailAnalysisStore::lookup(const fs::path& fileURL,
                                                                        const brisane::QSAnalysisOptions& options)
{
    return onQueue([&] { return lookupOnQueue(fileURL, options); });
}

void QueueThumbnailAnalysisStore::recordAnalysis(const fs::path& fileURL, const FileIdentity& identity,
                                                 std::int64_t generation, const brisane::QSAnalysisOptions& options,
                                                 const brisane::NegativeAutoAnalysis& analysis)
{
    queue_.async([this, fileURL, identity, generation, options, analysis] {
        recordOnQueue(fileURL, identity, generation, options, analysis);
    });
}

void QueueThumbnailAnalysisStore::removeEntries(const fs::path& fileURL)
{
    queue_.async([this, fileURL] { removeEntriesOnQueue(fileURL); });
}

void QueueThumbnailAnalysisStore::removeAll()
{
    queue_.async([this] { removeAllOnQueue(); });
}

// --- on the queue ---

void QueueThumbnailAnalysisStore::loadOnQueue()
{
    if (!url_)
        return;
    std::string text;
    try {
        text = brisane::atomicfile::readFile(*url_, maximumFileSize);
    } catch (const fs::filesystem_error&) {
        return;  // no file yet, or none that can be read: start empty, nothing to replace
    } catch (const std::bad_alloc&) {
        return;  // no memory for it now: start empty, the file is replaced by the next write
    }
    std::map<std::string, Entry> read;
    try {
        const JsonValue document = brisane::parseJson(text);
        const JsonReader reader(document);
        reader.requireObject();
        const std::int64_t version = reader.integer("version");
        const Header header = headerFromJson(reader.member("header"));
        std::vector<std::pair<std::string, Entry>> entries = reader.listOf("entries", [](const JsonReader& element) {
            element.requireObject();
            return std::pair(element.string("key"),
                             Entry{brisane::NegativeAutoAnalysis::fromJson(element.member("analysis")),
                                   element.number("lastUsed")});
        });
        if (version != fileVersion || header != header_) {
            dirty_ = true;  // another format or another build's results: replaced by the first write
            return;
        }
        for (auto& [key, entry] : entries)
            read.insert_or_assign(std::move(key), std::move(entry));  // a later duplicate wins
    } catch (const brisane::JsonError&) {
        dirty_ = true;
        return;
    } catch (const std::bad_alloc&) {
        dirty_ = true;  // a cache: started again rather than held
        return;
    }
    entries_ = std::move(read);
}

QueueThumbnailAnalysisStore::Lookup QueueThumbnailAnalysisStore::lookupOnQueue(
    const fs::path& fileURL, const brisane::QSAnalysisOptions& options)
{
    Lookup answer;
    answer.generation = generation_;
    auto identity = FileIdentity::of(fileURL);
    if (!identity)
        return answer;
    auto key = entryKey(fileURL, *identity, analysisPixelSize_, options);
    if (!key)
        return answer;
    answer.identity = identity;
    auto found = entries_.find(*key);
    if (found == entries_.end())
        return answer;
    if (found->second.analysis.filmTypeDetection.detectorVersion != header_.detectorVersion) {
        entries_.erase(found);
        scheduleWrite();
        return answer;
    }
    found->second.lastUsed = now();  // kept in memory; written with the next change
    answer.analysis = found->second.analysis;
    return answer;
}

void QueueThumbnailAnalysisStore::recordOnQueue(const fs::path& fileURL, const FileIdentity& identity,
                                                std::int64_t generation, const brisane::QSAnalysisOptions& options,
                                                const brisane::NegativeAutoAnalysis& analysis)
{
    if (generation != generation_)
        return;  // entries were removed after this analysis was looked up
    auto key = entryKey(fileURL, identity, analysisPixelSize_, options);
    if (!key)
        return;
    entries_.insert_or_assign(std::move(*key), Entry{analysis, now()});
    evictLeastRecentlyUsed();
    scheduleWrite();
}

void QueueThumbnailAnalysisStore::evictLeastRecentlyUsed()
{
    if (entries_.size() <= entryLimit)
        return;
    std::vector<std::map<std::string, Entry>::iterator> byAge;
    byAge.reserve(entries_.size());
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
        byAge.push_back(it);
    const std::size_t excess = entries_.size() - entryLimit;
    std::nth_element(byAge.begin(), byAge.begin() + static_cast<std::ptrdiff_t>(excess - 1), byAge.end(),
                     [](auto a, auto b) { return a->second.lastUsed < b->second.lastUsed; });
    std::vector<std::map<std::string, Entry>::iterator> oldest(byAge.begin(),
                                                               byAge.begin() + static_cast<std::ptrdiff_t>(excess));
    for (auto it : oldest)
        entries_.erase(it);
}

void QueueThumbnailAnalysisStore::removeEntriesOnQueue(const fs::path& fileURL)
{
    ++generation_;
    const std::string prefix = entryKeyPrefix(fileURL);
    const std::size_t removed =
        std::erase_if(entries_, [&](const auto& entry) { return entry.first.starts_with(prefix); });
    if (removed > 0)
        scheduleWrite();
}

void QueueThumbnailAnalysisStore::removeAllOnQueue()
{
    ++generation_;
    entries_.clear();
    dirty_ = false;  // a write still pending finds nothing to do
    if (url_ && writesEnabled_) {
        std::error_code ignored;
        fs::remove(*url_, ignored);
    }
}

void QueueThumbnailAnalysisStore::scheduleWrite()
{
    dirty_ = true;
    if (!writesEnabled_ || writeScheduled_)
        return;
    writeScheduled_ = true;
    delayedSubmit_(writeDelay, [this] {
        queue_.async([this] {
            writeScheduled_ = false;
            write();
        });
    });
}

void QueueThumbnailAnalysisStore::write()
{
    if (!dirty_ || !writesEnabled_ || !url_)
        return;
    std::string text;
    try {
        text = fileText();
    } catch (const brisane::JsonError&) {
        return;  // stays dirty: the next change tries again
    }
    std::error_code folderError;
    fs::create_directories(url_->parent_path(), folderError);
    if (folderError)
        return;
    brisane::atomicfile::removeSavingTemporaries(*url_);  // what an interrupted write left
    try {
        brisane::atomicfile::writeFileThroughSavingTemporary(*url_, text);
    } catch (const fs::filesystem_error&) {
        return;  // the file keeps its previous content (or is new but not known to be durable)
    }
    dirty_ = false;
}

// {"entries":[…],"header":{…},"version":2}, compact. Each entry is written on its own, so one
// that cannot be written (a path that is not UTF-8, a number that is not finite) is left out
// of the file and stays in memory.
std::string QueueThumbnailAnalysisStore::fileText() const
{
    std::string entries;
    for (const auto& [key, entry] : entries_) {
        JsonValue object = JsonValue::object();
        object.set("key", key);
        object.set("analysis", entry.analysis.toJson());
        object.set("lastUsed", entry.lastUsed);
        try {
            std::string text = compactText(object);
            if (!entries.empty())
                entries += ',';
            entries += text;
        } catch (const brisane::JsonError&) {
        }
    }
    return "{\"entries\":[" + entries + "],\"header\":" + compactText(headerJson(header_)) +
           ",\"version\":" + std::to_string(fileVersion) + "}";
}

double QueueThumbnailAnalysisStore::now() const
{
    return std::chrono::duration<double>(clock_->now() - referenceDate).count();
}

}  // namespace quessel
