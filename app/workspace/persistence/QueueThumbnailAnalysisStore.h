#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "Brisane/platform/SerialQueue.h"
#include "app/platform/WallClock.h"

namespace quessel {

// The cache of the analyses behind the queue's positive thumbnails, kept across launches in
// "QueueThumbnailAnalyses.json" in the data folder. An entry holds for exactly the file it was
// made from (path, size, modification time, inode and device), the analysis size and the
// analysis options; the whole file is dropped when it was written by another analysis or
// detector version, another kernel or another build of the application. At most 2000 entries
// are kept, the least recently used going first.
//
// Every operation runs on the store's serial queue "com.orvel.Quessel.queueThumbnailAnalyses":
// `lookup` waits for its answer (call it from background work, or from a work item of that
// queue, where it runs at once); the others only submit their work and return. Nothing touches
// the disk before `enableWrites`; after it, changes are written at most once per 2 seconds,
// through a saving temporary that is flushed, checked and renamed into place.
class QueueThumbnailAnalysisStore {
public:
    static constexpr std::string_view fileName = "QueueThumbnailAnalyses.json";
    static constexpr std::int64_t fileVersion = 2;
    static constexpr std::size_t entryLimit = 2000;
    // Far above what `entryLimit` entries take: a larger file, or one that never ends, is unreadable.
    static constexpr std::size_t maximumFileSize = 64u << 20;
    static constexpr std::chrono::milliseconds writeDelay{2000};

    // Which state of a source file an analysis was made from, read with stat(2).
    struct FileIdentity {
        std::int64_t size = 0;
        double modified = 0;  // seconds since 1970-01-01 UTC, nanoseconds included
        std::uint64_t inode = 0;
        std::int64_t device = 0;

        // Nothing when the file's status cannot be read.
        static std::optional<FileIdentity> of(const std::filesystem::path& file);

        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };

    struct Lookup {
        std::optional<brisane::NegativeAutoAnalysis> analysis;  // a current cached result
        std::optional<FileIdentity> identity;                   // the file as it is now
        std::int64_t generation = 0;  // hand it back to recordAnalysis

        friend bool operator==(const Lookup&, const Lookup&) = default;
    };

    // The software that made a cache file; a file with another header is not read.
    struct Header {
        std::string analysisVersion;
        std::string detectorVersion;
        std::string osBuild;
        std::string appBuild;

        // The library's analysis and detector versions, the kernel's build and this build.
        static Header current();

        friend bool operator==(const Header&, const Header&) = default;
    };

    // Calls `fire` once, from any thread, when `delay` has passed. The store submits its
    // coalesced write through it.
    using DelayedSubmit = std::function<void(std::chrono::milliseconds delay, std::function<void()> fire)>;

    // What tests put in place of the real thing.
    struct Seams {
        std::shared_ptr<const WallClock> clock = std::make_shared<SystemWallClock>();  // "lastUsed"
        DelayedSubmit delayedSubmit;   // empty: a delayed item of the store's own queue
        std::optional<Header> header;  // empty: Header::current()
    };

    // The data folder + "QueueThumbnailAnalyses.json"; nothing without a data folder.
    static std::optional<std::filesystem::path> standardFileURL();

    // The store of the cache file `url` (none: memory only, the disk is never touched), for
    // analyses made at `analysisPixelSize`. Reads nothing yet.
    explicit QueueThumbnailAnalysisStore(std::optional<std::filesystem::path> url, int analysisPixelSize = 0);
    QueueThumbnailAnalysisStore(std::optional<std::filesystem::path> url, int analysisPixelSize, Seams seams);
    ~QueueThumbnailAnalysisStore();  // runs the work already submitted; a pending delayed write is dropped
    QueueThumbnailAnalysisStore(const QueueThumbnailAnalysisStore&) = delete;
    QueueThumbnailAnalysisStore& operator=(const QueueThumbnailAnalysisStore&) = delete;

    // Reads the cache file (queued). A missing file leaves the store empty; an unreadable one,
    // or one of another version or header, leaves it empty and to be replaced.
    void load();
    // Allows writing the file from now on and schedules a write when memory differs from it
    // (queued).
    void enableWrites();
    // The cached analysis of `fileURL` under `options`, if one was made from the file as it is
    // now. An entry made by another film-type detector is forgotten. Waits for the queue.
    Lookup lookup(const std::filesystem::path& fileURL, const brisane::QSAnalysisOptions& options);
    // Stores an analysis of `fileURL` as it was (`identity`) under `options`, unless entries
    // were removed since the lookup that answered `generation` (queued).
    void recordAnalysis(const std::filesystem::path& fileURL, const FileIdentity& identity, std::int64_t generation,
                        const brisane::QSAnalysisOptions& options, const brisane::NegativeAutoAnalysis& analysis);
    // Forgets every entry of `fileURL` (queued).
    void removeEntries(const std::filesystem::path& fileURL);
    // Forgets everything and, once writes are enabled, removes the file (queued).
    void removeAll();

    // The queue every operation runs on (for callers that await a work item there).
    brisane::SerialQueue& queue() { return queue_; }

    // The key of one entry: the standardised path, NUL and "|", then size, modification time
    // (its shortest text), inode, device and analysis size, each followed by "|", then the
    // options as compact JSON with sorted keys. Nothing when the options cannot be written.
    static std::optional<std::string> entryKey(const std::filesystem::path& fileURL, const FileIdentity& identity,
                                               int analysisPixelSize, const brisane::QSAnalysisOptions& options);
    // What every key of the file's entries begins with: its standardised path, NUL and "|".
    static std::string entryKeyPrefix(const std::filesystem::path& fileURL);

private:
    struct Entry {
        brisane::NegativeAutoAnalysis analysis;
        double lastUsed = 0;  // seconds since 2001-01-01 00:00 UTC
    };

    template <class Work>
    auto onQueue(Work work)
    {
        return queue_.isCurrent() ? work() : queue_.sync(work);
    }

    void loadOnQueue();
    Lookup lookupOnQueue(const std::filesystem::path& fileURL, const brisane::QSAnalysisOptions& options);
    void recordOnQueue(const std::filesystem::path& fileURL, const FileIdentity& identity, std::int64_t generation,
                       const brisane::QSAnalysisOptions& options, const brisane::NegativeAutoAnalysis& analysis);
    void removeEntriesOnQueue(const std::filesystem::path& fileURL);
    void removeAllOnQueue();
    void evictLeastRecentlyUsed();
    void scheduleWrite();
    void write();
    std::string fileText() const;
    double now() const;

    const std::optional<std::filesystem::path> url_;
    const int analysisPixelSize_;
    const Header header_;
    const std::shared_ptr<const WallClock> clock_;
    DelayedSubmit delayedSubmit_;
    // Touched only on the queue.
    std::map<std::string, Entry> entries_;  // ordered by key: the file's order
    std::int64_t generation_ = 0;
    bool writesEnabled_ = false;
    bool dirty_ = false;
    bool writeScheduled_ = false;
    // Declared last: it ends first, running what is still queued while the rest is alive.
    brisane::SerialQueue queue_{"com.orvel.Quessel.queueThumbnailAnalyses"};
};

}  // namespace quessel
