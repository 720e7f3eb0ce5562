#pragma once

#include <filesystem>
#include <optional>

#include "app/workspace/persistence/SecurityScopedBookmarks.h"

namespace quessel {

// What the model needs of the bookmarks (SecurityScopedBookmarks): making bookmark data for a
// chosen file, resolving stored data and starting its access, and ending an access. `mint`
// and `resolveAndBeginAccess` block their background caller, or run at once from a work item
// of `queue()` (the model's restore awaits each resolution there); `endAccess` only submits.
class BookmarksPort {
public:
    using Bookmark = SecurityScopedBookmarks::Bookmark;
    using ResolvedAccess = SecurityScopedBookmarks::ResolvedAccess;

    virtual ~BookmarksPort() = default;

    virtual std::optional<Bookmark> mint(const std::filesystem::path& url, bool allowReadOnly) = 0;
    virtual std::optional<ResolvedAccess> resolveAndBeginAccess(const Bookmark& bookmark, bool allowReadOnly) = 0;
    virtual void endAccess(const std::filesystem::path& path) = 0;
    virtual brisane::SerialQueue& queue() = 0;
};

}  // namespace quessel
