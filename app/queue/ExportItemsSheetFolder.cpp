// The export items sheet's destination: the chosen folder, the "Choose…" button's chooser, and
// the listing task that keeps the names of the folder's entries as keys for the preview.

#include "app/platform/Tasks.h"
#include "app/queue/ExportItemsSheetState.h"

namespace quessel {

void ExportItemsSheetState::setFolder(std::optional<std::filesystem::path> folder)
{
    folder_ = std::move(folder);
    // Has no effect before seeding; seed() starts the first listing itself.
    restartListingTaskIfFolderChanged();
    Q_EMIT changed();
}

Task<void> ExportItemsSheetState::chooseFolder()
{
    if (choosingFolder_ || !inputs_.chooseFolder)
        co_return;
    choosingFolder_ = true;
    Q_EMIT changed();  // "Choose…" is disabled while the chooser is open
    std::optional<std::filesystem::path> chosen;
    try {
        chosen = co_await inputs_.chooseFolder();
    } catch (...) {
        // Without this reset a chooser that fails would leave the button disabled for good. The
        // error still goes on to whoever awaits the task.
        choosingFolder_ = false;
        Q_EMIT changed();
        throw;
    }
    choosingFolder_ = false;
    if (chosen)
        setFolder(std::move(chosen));
    else
        Q_EMIT changed();
}

const std::unordered_set<std::string>& ExportItemsSheetState::cachedExistingNames() const
{
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::unordered_set<std::string> none;
    return existingNamesFolder_ == folder_ ? existingNamesCache_ : none;
}

void ExportItemsSheetState::restartListingTaskIfFolderChanged()
{
    // Choosing the folder of the latest listing again starts no second one.
    if (!didSeedState_ || listingTaskKey_ == folder_)
        return;
    if (listingTask_)
        listingTask_->cancel();  // its late result is dropped
    listingTaskKey_ = folder_;
    listingTask_ = tasks_->start(listFolder(folder_));
}

// The folder is taken by value because the coroutine can outlast the caller's argument, and
// folder_ may change during the await.
Task<void> ExportItemsSheetState::listFolder(std::optional<std::filesystem::path> folder)
{
    if (!folder) {
        existingNamesCache_.clear();
        existingNamesFolder_.reset();
        Q_EMIT changed();
        co_return;
    }
    std::unordered_set<std::string> names;
    if (inputs_.existingNames)
        names = co_await inputs_.existingNames(*folder);
    // A newer listing may have finished during the await. Writing now would stamp the cache with
    // the old folder, and cachedExistingNames would then answer with no names for the chosen one.
    if (thisTask::isCancelled())
        co_return;
    std::unordered_set<std::string> keys;
    keys.reserve(names.size());
    for (const std::string& name : names)
        keys.insert(exportNameKey(name));
    // The keys and their folder are replaced together, with no await between them, so the cache is
    // never matched to the wrong folder.
    existingNamesCache_ = std::move(keys);
    existingNamesFolder_ = std::move(folder);
    Q_EMIT changed();
}

void ExportItemsSheetState::restartSourceTaskIfKeyChanged()
{
    // The header is read only for a lone checked frame; with two or more there is no single
    // original to clamp against.
    const std::optional<brisane::Uuid> key = singleCheckedID();
    if (!didSeedState_ || sourceTaskKey_ == key)
        return;
    if (sourceTask_)
        sourceTask_->cancel();
    sourceTaskKey_ = key;
    sourceTask_ = tasks_->start(readSourceLongEdge(key));
}

std::optional<brisane::Uuid> ExportItemsSheetState::singleCheckedID() const
{
    const std::vector<const ExportItemRow*> items = checkedItems();
    if (items.size() != 1)
        return std::nullopt;
    return items.front()->id;
}

Task<void> ExportItemsSheetState::readSourceLongEdge(std::optional<brisane::Uuid> single)
{
    // The previous frame's size goes before the read begins, so it can't clamp the long edge of
    // the new selection.
    setSourceLongEdge(std::nullopt);
    if (!single || singleCheckedID() != single || !inputs_.sourceURLProvider || !services_.headerLongEdge)
        co_return;
    const std::optional<std::filesystem::path> url = inputs_.sourceURLProvider(*single);
    if (!url)
        co_return;
    const std::optional<std::int64_t> longEdge = co_await services_.headerLongEdge(*url);
    if (thisTask::isCancelled())
        co_return;
    // An unreadable header gives none here, which leaves the long edge without an upper limit.
    setSourceLongEdge(longEdge);
}

}  // namespace quessel
