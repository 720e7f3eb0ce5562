#include "app/workspace/persistence/SecurityScopedBookmarks.h"

#include <sys/stat.h>

#include <system_error>
#include <utility>

#include "app/workspace/persistence/BookmarkBlob.h"

namespace quessel {

namespace {

// The file object a path names now, links followed; nothing when it does not exist.
std::optional<brisane::FileObjectIdentity> fileObjectAt(const std::filesystem::path& path, mode_t* type = nullptr)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0)
        return std::nullopt;
    if (type)
        *type = status.st_mode & S_IFMT;
    return brisane::FileObjectIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

}  // namespace

SecurityScopedBookmarks::SecurityScopedBookmarks(LocationAccessCheck access)
    : access_(std::move(access)), queue_("com.orvel.Quessel.bookmarks")
{
}

SecurityScopedBookmarks::~SecurityScopedBookmarks() = default;

std::optional<SecurityScopedBookmarks::Bookmark> SecurityScopedBookmarks::mint(const std::filesystem::path& url,
                                                                               bool allowReadOnly)
{
    return onQueue([this, &url, allowReadOnly] { return makeBookmark(url, allowReadOnly); });
}

std::optional<SecurityScopedBookmarks::ResolvedAccess>
SecurityScopedBookmarks::resolveAndBeginAccess(const Bookmark& bookmark, bool allowReadOnly)
{
    return onQueue([this, &bookmark, allowReadOnly] { return resolve(bookmark, allowReadOnly); });
}

void SecurityScopedBookmarks::endAccess(const std::filesystem::path& path)
{
    queue_.async([this, path] { countEndedAccess(path); });
}

int SecurityScopedBookmarks::accessCount(const std::filesystem::path& path)
{
    return onQueue([this, &path] {
        std::lock_guard lock(tableLock_);
        auto entry = accessTable_.find(path.native());
        return entry == accessTable_.end() ? 0 : entry->second;
    });
}

// A full bookmark needs reading and writing; a read-only one, when allowed, reading alone.
std::optional<SecurityScopedBookmarks::Bookmark> SecurityScopedBookmarks::makeBookmark(const std::filesystem::path& url,
                                                                                       bool allowReadOnly) const
{
    std::error_code error;
    std::filesystem::path location = std::filesystem::absolute(url, error);
    if (error || location.native().find('\0') != std::string::npos)
        return std::nullopt;
    mode_t type = 0;
    auto identity = fileObjectAt(location, &type);
    if (!identity || (type != S_IFREG && type != S_IFDIR))
        return std::nullopt;
    if (!access_.canRead(location))
        return std::nullopt;
    bool writable = access_.canWrite(location);
    if (!writable && !allowReadOnly)
        return std::nullopt;
    return BookmarkBlob{.path = location, .identity = *identity, .readOnly = !writable}.encode();
}

std::optional<SecurityScopedBookmarks::ResolvedAccess> SecurityScopedBookmarks::resolve(const Bookmark& bookmark,
                                                                                        bool allowReadOnly)
{
    auto blob = BookmarkBlob::decode(bookmark);
    if (!blob)
        return std::nullopt;
    auto identityNow = fileObjectAt(blob->path);
    if (!identityNow)
        return std::nullopt;
    if (access_.canRead(blob->path))
        countStartedAccess(blob->path);
    ResolvedAccess result{.url = blob->path, .bookmark = bookmark};
    if (*identityNow != blob->identity) {
        if (auto fresh = makeBookmark(blob->path, allowReadOnly))
            result.bookmark = std::move(*fresh);
    }
    return result;
}

void SecurityScopedBookmarks::countStartedAccess(const std::filesystem::path& url)
{
    std::lock_guard lock(tableLock_);
    ++accessTable_[url.native()];
}

void SecurityScopedBookmarks::countEndedAccess(const std::filesystem::path& path)
{
    std::lock_guard lock(tableLock_);
    auto entry = accessTable_.find(path.native());
    if (entry == accessTable_.end())
        return;
    if (entry->second >= 2)
        --entry->second;
    else
        accessTable_.erase(entry);
}

}  // namespace quessel
