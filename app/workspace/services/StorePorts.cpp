// The application's stores behind the model's ports: each call passes straight through.

#include "app/workspace/services/LibraryServices.h"

#include "app/workspace/persistence/FilmBaseLibrary.h"
#include "app/workspace/persistence/PreferencesStore.h"
#include "app/workspace/persistence/QueueThumbnailAnalysisStore.h"
#include "app/workspace/persistence/SecurityScopedBookmarks.h"
#include "app/workspace/persistence/WorkspaceStateStore.h"
#include "app/workspace/ports/BookmarksPort.h"
#include "app/workspace/ports/FilmBaseLibraryPort.h"
#include "app/workspace/ports/PreferencesPort.h"
#include "app/workspace/ports/ThumbnailAnalysisStorePort.h"
#include "app/workspace/ports/WorkspaceStorePort.h"

namespace quessel {

namespace {

// Shares ownership of the store, which therefore lives at least as long as this port. The pointer
// is dereferenced on each call without a check, so it must not be null.
class WorkspaceFileStore final : public WorkspaceStorePort {
public:
    explicit WorkspaceFileStore(std::shared_ptr<WorkspaceStateStore> store) : store_(std::move(store)) {}

    WorkspaceStateStore::LoadOutcome load() override { return store_->load(); }
    bool save(const WorkspaceStateStore::State& state,
              const std::vector<WorkspaceStateStore::UnreadableJob>& carrying) override
    {
        return store_->save(state, carrying);
    }
    void clear() override { store_->clear(); }
    // Hands out the store's queue by reference, so a caller must keep the port or the store alive
    // while using it. The calls above are not moved onto this queue here; they reach the store on
    // the caller's thread.
    brisane::SerialQueue& queue() override { return store_->queue(); }

private:
    std::shared_ptr<WorkspaceStateStore> store_;
};

class Bookmarks final : public BookmarksPort {
public:
    explicit Bookmarks(std::shared_ptr<SecurityScopedBookmarks> bookmarks) : bookmarks_(std::move(bookmarks)) {}

    std::optional<Bookmark> mint(const std::filesystem::path& url, bool allowReadOnly) override
    {
        return bookmarks_->mint(url, allowReadOnly);
    }
    // The adapter does not record the access begun here. endAccess takes a path and not the
    // bookmark, so a caller that means to end the access has to hold on to the path.
    std::optional<ResolvedAccess> resolveAndBeginAccess(const Bookmark& bookmark, bool allowReadOnly) override
    {
        return bookmarks_->resolveAndBeginAccess(bookmark, allowReadOnly);
    }
    void endAccess(const std::filesystem::path& path) override { bookmarks_->endAccess(path); }
    brisane::SerialQueue& queue() override { return bookmarks_->queue(); }

private:
    std::shared_ptr<SecurityScopedBookmarks> bookmarks_;
};

class ThumbnailAnalysisStore final : public ThumbnailAnalysisStorePort {
public:
    explicit ThumbnailAnalysisStore(std::shared_ptr<QueueThumbnailAnalysisStore> store) : store_(std::move(store)) {}

    void load() override { store_->load(); }
    void enableWrites() override { store_->enableWrites(); }
    Lookup lookup(const std::filesystem::path& fileURL, const brisane::QSAnalysisOptions& options) override
    {
        return store_->lookup(fileURL, options);
    }
    // Identity and generation are handed on unexamined. Whether a record is accepted is up to the
    // store, and the void result tells the caller nothing about it.
    void recordAnalysis(const std::filesystem::path& fileURL, const FileIdentity& identity, std::int64_t generation,
                        const brisane::QSAnalysisOptions& options,
                        const brisane::NegativeAutoAnalysis& analysis) override
    {
        store_->recordAnalysis(fileURL, identity, generation, options, analysis);
    }
    void removeEntries(const std::filesystem::path& fileURL) override { store_->removeEntries(fileURL); }
    void removeAll() override { store_->removeAll(); }

private:
    std::shared_ptr<QueueThumbnailAnalysisStore> store_;
};

class Preferences final : public PreferencesPort {
public:
    explicit Preferences(std::shared_ptr<PreferencesStore> store) : store_(std::move(store)) {}

    std::optional<std::string> string(std::string_view key) const override { return store_->string(key); }
    // The key arrives as a view that may point into storage shorter-lived than the entry, so it is
    // copied into a string; the value is already owned and is moved.
    void setString(std::string_view key, std::string value) override { store_->set(std::string(key), std::move(value)); }
    // Reduces the store's load outcome to the paths worth reporting. The outcome is asked for anew
    // on each call and nothing is cached here.
    std::optional<UnreadableFile> unreadableFile() const override
    {
        const PreferencesStore::LoadOutcome& outcome = store_->loadOutcome();
        // get_if yields null when the variant holds another alternative, so at most one of the two
        // branches returns. A file that was set aside reports both its original path and the path
        // where it is kept.
        if (const auto* setAside = std::get_if<PreferencesStore::SetAside>(&outcome))
            return UnreadableFile{setAside->original, setAside->kept};
        // Only one path exists in this case, so the second field stays empty; that is how a caller
        // tells it from a file that was set aside.
        if (const auto* kept = std::get_if<PreferencesStore::KeptUnreadable>(&outcome))
            return UnreadableFile{kept->file, std::nullopt};
        return std::nullopt;
    }

private:
    std::shared_ptr<PreferencesStore> store_;
};

// save returns nothing, so a caller that needs to know whether saving is off must ask
// savingSwitchedOff, which puts the question to the library each time.
class SavedFilmBases final : public FilmBaseLibraryPort {
public:
    explicit SavedFilmBases(std::shared_ptr<FilmBaseLibrary> library) : library_(std::move(library)) {}

    Loaded load() override { return library_->load(); }
    void save(const std::vector<SavedFilmBase>& library) override { library_->save(library); }
    bool savingSwitchedOff() const override { return library_->savingSwitchedOff(); }

private:
    std::shared_ptr<FilmBaseLibrary> library_;
};

}  // namespace

// The pointer is taken by value and moved on: a caller that gives up its last copy leaves the port
// as sole owner, while one that keeps a copy goes on sharing the same store.
std::shared_ptr<WorkspaceStorePort> makeWorkspaceStorePort(std::shared_ptr<WorkspaceStateStore> store)
{
    return std::make_shared<WorkspaceFileStore>(std::move(store));
}

std::shared_ptr<BookmarksPort> makeBookmarksPort(std::shared_ptr<SecurityScopedBookmarks> bookmarks)
{
    return std::make_shared<Bookmarks>(std::move(bookmarks));
}

std::shared_ptr<ThumbnailAnalysisStorePort> makeThumbnailAnalysisStorePort(std::shared_ptr<QueueThumbnailAnalysisStore> store)
{
    return std::make_shared<ThumbnailAnalysisStore>(std::move(store));
}

// Ports made over one PreferencesStore all work on that same store, since the adapter holds no
// copy of the values.
std::shared_ptr<PreferencesPort> makePreferencesPort(std::shared_ptr<PreferencesStore> preferences)
{
    return std::make_shared<Preferences>(std::move(preferences));
}

std::shared_ptr<FilmBaseLibraryPort> makeFilmBaseLibraryPort(std::shared_ptr<FilmBaseLibrary> library)
{
    return std::make_shared<SavedFilmBases>(std::move(library));
}

}  // namespace quessel
