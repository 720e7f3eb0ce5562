// Clearing the workspace: Clear Workspace forgets the queue, the saved frames this version could
// not read, the saved workspace file (a newer version's too) and the thumbnail-analysis cache;
// Clear Queue empties the queue but keeps the unreadable saved frames and the cache. Original
// scans and exported files are never touched. A clear confirmed while the restore runs is only
// recorded; the restore carries it out when it applies.

#include <string>
#include <utility>

#include "app/platform/TaskOwner.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/WorkspaceFileRemoval.h"
#include "app/workspace/ports/ModelHost.h"
#include "app/workspace/ports/ThumbnailAnalysisStorePort.h"

namespace quessel {

namespace {

constexpr std::size_t clearWorkspaceButton = 0;

std::string unreadableFramesSentence(std::size_t count)
{
    if (count == 0)
        return {};
    if (count == 1)
        return " This also removes 1 saved frame this version could not read.";
    return " This also removes " + std::to_string(count) + " saved frames this version could not read.";
}

}  // namespace

std::string WorkspaceModel::clearWorkspaceAlertDetail() const
{
    const std::size_t frames = state_->jobs.size();
    const bool newer = state_->workspaceSavedByNewerVersion.has_value();
    const std::string unreadable = unreadableFramesSentence(state_->unreadablePersistedJobs.size());
    const std::string untouched = " Original scans and exported files are not touched.";
    if (frames == 0) {
        const std::string forgets = newer ? "Forgets the workspace saved by the newer version of Quessel."
                                          : "Forgets the saved workspace.";
        return forgets + untouched + unreadable;
    }
    std::string detail = frames == 1
                             ? "Removes the 1 image from the queue and forgets its conversion settings."
                             : "Removes all " + std::to_string(frames)
                                   + " images from the queue and forgets their conversion settings.";
    detail += untouched + unreadable;
    if (newer)
        detail += " This also removes the workspace saved by the newer version of Quessel.";
    return detail;
}

Task<void> WorkspaceModel::confirmClearWorkspace()
{
    ModelHost::Alert alert;
    alert.style = ModelHost::AlertStyle::warning;
    alert.message = "Clear Workspace?";
    alert.informativeText = clearWorkspaceAlertDetail();
    alert.buttons = {{"Clear Workspace", ""}, {"Cancel", ""}};
    Answer<std::size_t> chosen = environment_->host->runAlert(std::move(alert));
    if (co_await chosen != clearWorkspaceButton)
        co_return;
    clearQueueAndWorkspace(true);
    state_->queueThumbnailAnalysisStore->removeAll();
}

Task<void> WorkspaceModel::confirmClearNewerWorkspace()
{
    ModelHost::Alert alert;
    alert.style = ModelHost::AlertStyle::warning;
    alert.message = "Clear the queue and remove the saved workspace?";
    alert.informativeText = clearWorkspaceAlertDetail();
    alert.buttons = {{"Clear Workspace", "Empty the queue and remove the workspace saved by the newer version. This "
                                         "version then saves its own workspace as usual."},
                     {"Cancel", "Keep the queue and leave the saved workspace untouched"}};
    Answer<std::size_t> chosen = environment_->host->runAlert(std::move(alert));
    if (co_await chosen != clearWorkspaceButton)
        co_return;
    clearQueueAndWorkspace(true);
    state_->queueThumbnailAnalysisStore->removeAll();
}

void WorkspaceModel::resetUndoHistory()
{
    endFileAccessOfDiscardedUndoSteps(state_->undoStack);
    endFileAccessOfDiscardedUndoSteps(state_->redoStack);
    setUndoStack({});
    setRedoStack({});
    setLastRecipeEditDate(std::nullopt);
}

void WorkspaceModel::clearQueueAndWorkspace(bool forgetUnreadableEntries)
{
    cancelFilmBaseApply();
    resetUndoHistory();

    FrameIDSet everyFrame;
    for (const brisane::NegativeConversionJob& job : state_->jobs)
        everyFrame.insert(job.id());
    forgetRemovedFrames(everyFrame, true);

    setThumbnails({});
    setPositiveThumbnails({});
    setPositiveThumbnailRecipes({});
    setThumbnailAnalyses({});
    setThumbnailAnalysisKeys({});
    setPositiveThumbnailSources({});
    setPositiveThumbnailSourceURLs({});
    setThumbnailUnavailableReasons({});

    // The save the forgetting scheduled must not write: what happens on disk is decided below.
    if (state_->persistTask) {
        state_->persistTask->cancel();
        setPersistTask(std::nullopt);
    }
    if (forgetUnreadableEntries)
        setUnreadablePersistedJobs({});

    if (state_->workspaceRestorePhase != WorkspaceRestorePhase::completed) {
        setClearRequestedDuringRestore(true);
        if (forgetUnreadableEntries)
            setClearDuringRestoreForgetsUnreadableFrames(true);
        setPendingRestoreAdditions({});
        return;
    }

    if (state_->workspaceSavedByNewerVersion) {
        if (!forgetUnreadableEntries)
            return;  // Clear Queue only: the newer version's file stays as it is
        leaveNewerWorkspaceReadOnlyMode();
    }
    if (!state_->unreadablePersistedJobs.empty()) {
        scheduleWorkspaceSave();  // an empty queue, carrying the frames this version cannot read
        return;
    }
    (void)tasks_->start(removeWorkspaceFile(environment_->workspaceStore));
}

}  // namespace quessel
