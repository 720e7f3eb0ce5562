// Commands of the queue rows and the menu that act on whole frames without editing them: the
// film-base guard the menu reads, revealing the original files, applying a saved film base to
// chosen queued frames, and the seed of the Export Items sheet.

#include <vector>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/SavedFilmBase.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

bool WorkspaceModel::targetFramesAwaitFilmBase() const
{
    const FrameIDSet& pending = state_->filmBaseApplyPendingIDs;
    if (pending.empty())
        return false;
    for (const brisane::Uuid& frame : targetFrameIDs())
        if (pending.contains(frame))
            return true;
    return false;
}

void WorkspaceModel::revealOriginalsInFileManager(const FrameIDSet& frames)
{
    std::vector<std::filesystem::path> originals;  // the files added, never a RAW sibling
    for (const brisane::NegativeConversionJob& queued : state_->jobs)
        if (frames.contains(queued.id()))
            originals.push_back(queued.sourceURL());
    if (!originals.empty())
        environment_->host->revealInFileManager(std::move(originals));
}

void WorkspaceModel::applySavedFilmBaseToQueuedFrames(const SavedFilmBase& base, const FrameIDList& frames)
{
    // The apply takes the ids as given (repeats and frames gone included); it summarises in a
    // notice when the ones still queued are a single frame.
    FrameIDSet queued;
    for (const brisane::Uuid& frame : frames)
        if (isQueued(frame))
            queued.insert(frame);
    applySavedFilmBase(base.id, frames, queued.size() == 1);
}

bool WorkspaceModel::exportCommandsRefused() const
{
    return state_->deferredTerminationRequested || isExportInProgress() || state_->filmBaseApplyProgress.has_value();
}

WorkspaceModel::FrameIDList WorkspaceModel::queuedFrameIDsAmong(const FrameIDSet& frames) const
{
    FrameIDList queued;
    for (const brisane::NegativeConversionJob& job : state_->jobs)
        if (frames.contains(job.id()))
            queued.push_back(job.id());
    return queued;
}

void WorkspaceModel::showExportItemsSheet(const FrameIDList& frames)
{
    if (exportCommandsRefused())
        return;
    const FrameIDSet wanted = frames.empty() ? targetFrameIDs() : FrameIDSet(frames.begin(), frames.end());
    setExportItemsSheetSeed(queuedFrameIDsAmong(wanted));  // the sheet opens even when it is empty
}

}  // namespace quessel
