// Clear Queue: asks before emptying the queue (the saved entries this version could not read
// are kept), or, in a workspace written by a newer version, hands over to that workspace's own
// confirmation. The alert is awaited through the host.

#include "app/platform/Tasks.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

Task<void> WorkspaceModel::confirmClearQueue()
{
    if (state_->jobs.empty())
        co_return;
    if (state_->workspaceSavedByNewerVersion) {
        co_await confirmClearNewerWorkspace();
        co_return;
    }
    ModelHost::Alert alert;
    alert.style = ModelHost::AlertStyle::warning;
    alert.message = "Are you sure you want to do this?";
    alert.informativeText = "This clears the entire queue and forgets every conversion setting. Your original scans "
                            "and exported files are not touched.";
    alert.buttons = {{"Clear Queue", "Remove every image from the queue"}, {"Cancel", "Keep the queue as it is"}};
    Answer<std::size_t> answer = environment_->host->runAlert(std::move(alert));
    if (co_await answer == 0)
        clearQueueAndWorkspace(false);
}

}  // namespace quessel
