// Restoring the saved workspace at launch: the workspace file is loaded on the store's queue,
// each saved frame's bookmarks are resolved one after another on the bookmarks queue, and one
// synchronous apply step installs what was read. The outcome of the load decides the session's
// persistence mode. Until the apply completes the phase, saves are refused, additions are held
// and a confirmed clear is only recorded; the apply reads the clear flags after the last await,
// so a clear confirmed at any moment is honoured.

#include <system_error>
#include <utility>
#include <variant>

#include "app/platform/TaskRuntime.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/EmptyDropProbe.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/PortQueueCall.h"
#include "app/workspace/persistence/RestoredWorkspace.h"
#include "app/workspace/persistence/UnreadableFileAlert.h"
#include "app/workspace/persistence/WorkspaceFileRemoval.h"
#include "app/workspace/ports/BookmarksPort.h"
#include "app/workspace/ports/ThumbnailAnalysisStorePort.h"
#include "app/workspace/ports/WorkspaceStorePort.h"

namespace quessel {

namespace {

// An exported file is remembered only while something is still at its path.
std::optional<std::filesystem::path> existingFile(const std::optional<std::string>& path)
{
    if (!path)
        return std::nullopt;
    std::error_code error;
    if (!std::filesystem::exists(*path, error))
        return std::nullopt;
    return std::filesystem::path(*path);
}

brisane::ConversionExportState restoredExportState(const WorkspaceStateStore::PersistedJob& saved)
{
    std::optional<std::filesystem::path> master = existingFile(saved.masterPath);
    std::optional<std::filesystem::path> jpeg = existingFile(saved.jpegPath);
    if (!master && !jpeg)
        return brisane::ConversionExportState::notExported();
    return brisane::ConversionExportState::exported(std::move(master), std::move(jpeg));
}

// The frame to select: the first restored frame saved as active, else the first restored one.
brisane::Uuid restoredFrameToSelect(const WorkspaceModel::FrameList& frames,
                                    const std::optional<std::string>& activeSourcePath)
{
    if (activeSourcePath)
        for (const brisane::NegativeConversionJob& frame : frames)
            if (frame.sourceURL().native() == *activeSourcePath)
                return frame.id();
    return frames.front().id();
}

// One resolution, a work item of the bookmarks queue awaited without a thread waiting.
auto resolveOnBookmarksQueue(std::shared_ptr<BookmarksPort> bookmarks, const BookmarksPort::Bookmark& bookmark)
{
    auto resolve = [bookmark](BookmarksPort& port) { return port.resolveAndBeginAccess(bookmark, true); };
    return onPortQueue(std::move(bookmarks), std::move(resolve));
}

}  // namespace

Task<void> WorkspaceModel::restoreWorkspace()
{
    // Tested and set with no suspension between: a second call returns here.
    if (state_->workspaceRestorePhase != WorkspaceRestorePhase::notStarted)
        co_return;
    setWorkspaceRestorePhase(WorkspaceRestorePhase::running);

    auto load = [](WorkspaceStorePort& store) { return store.load(); };
    WorkspaceStateStore::LoadOutcome outcome =
        co_await onPortQueue(environment_->workspaceStore, std::move(load));

    if (std::holds_alternative<WorkspaceStateStore::NoFile>(outcome)) {
        applyRestoredWorkspace({});
    } else if (const auto* newer = std::get_if<WorkspaceStateStore::NewerUnreadable>(&outcome)) {
        setWorkspaceSavedByNewerVersion(newer->version);
        applyRestoredWorkspace({});
        co_await announceNewerWorkspace();
    } else if (const auto* unreadable = std::get_if<WorkspaceStateStore::Unreadable>(&outcome)) {
        setWorkspaceSetAsideURL(unreadable->kept);
        setWorkspaceSavingDisabled(!unreadable->kept.has_value());
        const WorkspaceStateStore::Unreadable shown = *unreadable;
        applyRestoredWorkspace({});
        co_await showUnreadableWorkspaceAlert(shown.original, shown.kept);
    } else {
        auto& loaded = std::get<WorkspaceStateStore::LoadedState>(outcome);
        if (loaded.state.version > WorkspaceStateStore::currentVersion)
            setWorkspaceSavedByNewerVersion(loaded.state.version);
        RestoredWorkspace restored = co_await readSavedFrames(std::move(loaded.state.jobs));
        restored.unreadableJobs = std::move(loaded.unreadableJobs);
        restored.activeSourcePath = std::move(loaded.state.activeSourcePath);
        applyRestoredWorkspace(std::move(restored));
        co_await announceNewerWorkspace();
    }
    // A preferences file set aside at the start is told once, after the workspace's own alerts.
    co_await tellUnreadablePreferences(environment_->host, environment_->preferences);
}

Task<WorkspaceModel::RestoredWorkspace> WorkspaceModel::readSavedFrames(std::vector<PersistedJob> jobs)
{
    RestoredWorkspace restored;
    restored.frames.reserve(jobs.size());
    for (PersistedJob& saved : jobs) {
        std::filesystem::path sourceURL(saved.sourcePath);
        std::optional<BookmarksPort::Bookmark> sourceBookmark = saved.sourceBookmark;
        bool missing = false;
        if (saved.sourceBookmark) {
            auto resolution = resolveOnBookmarksQueue(environment_->bookmarks, *saved.sourceBookmark);
            if (std::optional<BookmarksPort::ResolvedAccess> access = co_await resolution) {
                restored.startedAccesses.push_back(access->url);
                sourceURL = std::move(access->url);
                sourceBookmark = std::move(access->bookmark);
                missing = fileIsMissing(sourceURL);
            }
        }

        brisane::NegativeConversionJob frame(std::move(sourceURL));
        const brisane::Uuid id = frame.id();
        frame.sourceBookmark = std::move(sourceBookmark);
        if (missing)
            restored.missingSources.insert(id);
        restored.personLabels.emplace(id, saved.personLabels.value_or(std::vector<PersonLabel>{}));
        if (saved.appliedFilmBaseID && saved.appliedFilmBaseName && saved.recipe.filmBaseSample)
            restored.appliedFilmBases.emplace(id, AppliedFilmBaseMark{*saved.appliedFilmBaseID,
                                                                      *saved.appliedFilmBaseName});

        // A RAW sibling only with a saved bookmark; its path stands in when that does not resolve.
        if (saved.rawBookmark) {
            auto resolution = resolveOnBookmarksQueue(environment_->bookmarks, *saved.rawBookmark);
            if (std::optional<BookmarksPort::ResolvedAccess> access = co_await resolution) {
                restored.startedAccesses.push_back(access->url);
                frame.rawURL = std::move(access->url);
                frame.rawBookmark = std::move(access->bookmark);
            } else if (saved.rawPath) {
                frame.rawURL = std::filesystem::path(*saved.rawPath);
                frame.rawBookmark = saved.rawBookmark;
            }
        }
        frame.exportState = restoredExportState(saved);
        frame.recipe = std::move(saved.recipe);
        restored.frames.push_back(std::move(frame));
    }
    co_return restored;
}

void WorkspaceModel::applyRestoredWorkspace(RestoredWorkspace restored)
{
    const bool clear = state_->clearRequestedDuringRestore;
    const bool forget = state_->clearDuringRestoreForgetsUnreadableFrames;

    if (clear) {
        // Only the accesses the reading started: a bookmark that did not resolve started none,
        // and ending one for its path would cut another owner's access short.
        for (const std::filesystem::path& url : restored.startedAccesses)
            environment_->bookmarks->endAccess(url);
        restored.frames.clear();
    }
    setUnreadablePersistedJobs(std::move(restored.unreadableJobs));
    state_->queueThumbnailAnalysisStore->enableWrites();
    if (clear && forget) {
        setUnreadablePersistedJobs({});
        state_->queueThumbnailAnalysisStore->removeAll();
    }
    setClearDuringRestoreForgetsUnreadableFrames(false);
    setClearRequestedDuringRestore(false);
    setWorkspaceRestorePhase(WorkspaceRestorePhase::completed);

    if (!restored.frames.empty()) {
        modifyPersonLabelsByJobID([&](PersonLabelsByFrame& labels) {
            for (auto& [frame, frameLabels] : restored.personLabels)
                labels[frame] = std::move(frameLabels);
        });
        modifyAppliedFilmBaseByJobID([&](AppliedFilmBasesByFrame& marks) {
            for (auto& [frame, mark] : restored.appliedFilmBases)
                marks.insert_or_assign(frame, std::move(mark));
        });
        const brisane::Uuid selected = restoredFrameToSelect(restored.frames, restored.activeSourcePath);
        FrameIDList restoredIDs;
        restoredIDs.reserve(restored.frames.size());
        for (const brisane::NegativeConversionJob& frame : restored.frames)
            restoredIDs.push_back(frame.id());
        modifyJobs([&](FrameList& jobs) {
            jobs.insert(jobs.begin(), std::make_move_iterator(restored.frames.begin()),
                        std::make_move_iterator(restored.frames.end()));
        });
        if (!restored.missingSources.empty())
            modifyThumbnailUnavailableReasons([&](UnavailableReasonsByFrame& reasons) {
                for (const brisane::Uuid& frame : restored.missingSources)
                    reasons[frame] = QueueThumbnailUnavailableReason::unreadable;
            });
        for (const brisane::Uuid& frame : restoredIDs)
            if (!restored.missingSources.contains(frame))
                loadQueueThumbnail(frame);
        selectFrames({selected});
    }

    if (state_->workspaceSavedByNewerVersion || state_->workspaceSavingDisabled)
        setUnsavableSessionRestoredEntries(readOnlyWorkspaceEntries());

    if (clear) {
        if (!state_->workspaceSavedByNewerVersion || forget) {
            if (!state_->unreadablePersistedJobs.empty()) {
                scheduleWorkspaceSave();
            } else {
                leaveNewerWorkspaceReadOnlyMode();
                (void)tasks_->start(removeWorkspaceFile(environment_->workspaceStore));
            }
        }
    }

    HeldQueueAdditions held;
    if (!state_->pendingRestoreAdditions.empty())
        modifyPendingRestoreAdditions([&held](HeldQueueAdditions& additions) { held.swap(additions); });
    for (const HeldQueueAddition& addition : held)
        completeQueueAddition(addition.pairs, addition.unsupported, addition.generation, addition.focusURL);

    postRestoreNotices();
}

}  // namespace quessel
