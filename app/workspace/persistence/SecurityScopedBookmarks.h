#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/workspace/persistence/LocationAccessCheck.h"
#include "Brisane/platform/SerialQueue.h"

namespace quessel {

// Keeps access to the files and folders the user chose across launches. `mint` makes bookmark
// data for a location the user just chose, `resolveAndBeginAccess` turns stored data back into
// the location and starts an access to it, `endAccess` ends one. Several owners of one file (a
// queue row, an undo step still holding a removed row, the export folder) each start and end
// their own access; the access table counts them per path so that ending one never cuts off
// the others.
//
// Every operation runs on the service's serial queue "com.orvel.Quessel.bookmarks", one at a
// time in the order they were submitted. `mint` and `resolveAndBeginAccess` wait for their
// work item, so they are called from background work, never from the main thread; called from
// a work item of that queue (the model's queue awaitable) they run at once. `endAccess` only
// submits its item.
class SecurityScopedBookmarks {
public:
    using Bookmark = std::vector<std::uint8_t>;

    struct ResolvedAccess {
        std::filesystem::path url;  // the location the bookmark names
        Bookmark bookmark;          // the data that was passed in, or fresh data when it was stale
        friend bool operator==(const ResolvedAccess&, const ResolvedAccess&) = default;
    };

    explicit SecurityScopedBookmarks(LocationAccessCheck access = LocationAccessCheck::system());
    ~SecurityScopedBookmarks();  // runs the work already submitted, then stops
    SecurityScopedBookmarks(const SecurityScopedBookmarks&) = delete;
    SecurityScopedBookmarks& operator=(const SecurityScopedBookmarks&) = delete;

    // Bookmark data for an existing file or folder (a relative path is taken from the current
    // folder). It needs read and write access; with `allowReadOnly`, a location that only
    // allows reading gets read-only data instead. Nothing when neither can be made.
    std::optional<Bookmark> mint(const std::filesystem::path& url, bool allowReadOnly);

    // The location of stored bookmark data, with access to it started when it is readable
    // (only then is the path's count raised). Nothing when the data is not a bookmark or its
    // path no longer exists. When the path now names another file object the bookmark is
    // stale: fresh data is made with `allowReadOnly` and returned, or the given data when that
    // fails.
    std::optional<ResolvedAccess> resolveAndBeginAccess(const Bookmark& bookmark, bool allowReadOnly);

    // Ends one access to `path` (exactly as the resolved url spelled it). Returns at once; the
    // work is queued. A path with no started access is left alone.
    void endAccess(const std::filesystem::path& path);

    // The number of accesses to `path` started and not yet ended, after all work submitted
    // before this call has run. Waits for the queue like `mint`.
    int accessCount(const std::filesystem::path& path);

    // The queue every operation runs on.
    brisane::SerialQueue& queue() { return queue_; }

private:
    template <class Work>
    auto onQueue(Work work)
    {
        return queue_.isCurrent() ? work() : queue_.sync(work);
    }

    std::optional<Bookmark> makeBookmark(const std::filesystem::path& url, bool allowReadOnly) const;
    std::optional<ResolvedAccess> resolve(const Bookmark& bookmark, bool allowReadOnly);
    void countStartedAccess(const std::filesystem::path& url);
    void countEndedAccess(const std::filesystem::path& path);

    LocationAccessCheck access_;
    std::mutex tableLock_;
    // Path (as resolved, neither standardised nor with links resolved) → started accesses not
    // yet ended, at least 1 while the entry exists.
    std::map<std::string, int> accessTable_;
    brisane::SerialQueue queue_;  // last: it stops (running what was submitted) before the table goes
};

}  // namespace quessel
