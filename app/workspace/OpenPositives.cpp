#include "app/workspace/WorkspaceModel.h"

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

namespace {

// The frames of the queue named in `frames`, in queue order.
WorkspaceModel::FrameIDList queuedFramesAmong(const WorkspaceModel::FrameList& jobs, const WorkspaceModel::FrameIDSet& frames)
{
    WorkspaceModel::FrameIDList queued;
    for (const brisane::NegativeConversionJob& job : jobs)
        if (frames.contains(job.id()))
            queued.push_back(job.id());
    return queued;
}

}  // namespace

Task<void> WorkspaceModel::openPositives(FrameIDSet frames, std::optional<std::filesystem::path> application)
{
    const auto refused = [this] {
        return state_->deferredTerminationRequested || isExportInProgress() || state_->filmBaseApplyProgress.has_value();
    };
    if (refused() || queuedFramesAmong(state_->jobs, frames).empty())
        co_return;
    ModelHost& host = *environment_->host;
    std::optional<std::filesystem::path> destination = host.writableExportDestination();
    if (!destination) {
        destination = co_await chooseExportFolder();
        // The panel was awaited: another export may have started and frames may have gone.
        if (!destination || refused())
            co_return;
    }
    FrameIDList queued = queuedFramesAmong(state_->jobs, frames);
    if (queued.empty())
        co_return;
    host.rememberExportDestination(*destination);
    setActiveExportOperationCount(state_->activeExportOperationCount + 1);
    (void)tasks().start(exportAndOpenPositives(std::move(queued), *destination, std::move(application)));
}

}  // namespace quessel
