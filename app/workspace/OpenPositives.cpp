/*
 * Turns the queued frames among a given set into one started export task, which also gets the
 * application to open the results with. The folder comes from the host or from the panel, and the
 * conditions tested on entry are tested again once the panel has closed.
 */
#include "app/workspace/WorkspaceModel.h"

#include "app/platform/TaskOwner.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

Task<void> WorkspaceModel::openPositives(FrameIDSet frames, std::optional<std::filesystem::path> application)
{
    if (exportCommandsRefused() || queuedFrameIDsAmong(frames).empty())
        co_return;
    ModelHost& host = *environment_->host;
    std::optional<std::filesystem::path> destination = host.writableExportDestination();
    if (!destination) {
        destination = co_await chooseExportFolder();
        // The panel was awaited: another export may have started and frames may have gone.
        if (!destination || exportCommandsRefused())
            co_return;
    }
    // Read afresh instead of kept from the first test, so frames that left while the panel was
    // open are not exported.
    FrameIDList queued = queuedFrameIDsAmong(frames);
    if (queued.empty())
        co_return;
    host.rememberExportDestination(*destination);
    setActiveExportOperationCount(state_->activeExportOperationCount + 1);
    (void)tasks().start(exportAndOpenPositives(std::move(queued), *destination, std::move(application)));
}

}  // namespace quessel
