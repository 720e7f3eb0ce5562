// Clearing the queue and the saved workspace. Not built yet: each member notes its call.

#include "app/platform/Task.h"
#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::clearQueueAndWorkspace(bool forgetUnreadableEntries)
{
    noteNotYetBuilt("clearQueueAndWorkspace(forgetUnreadableEntries: " + callDescription::of(forgetUnreadableEntries)
                    + ")");
}

Task<void> WorkspaceModel::confirmClearNewerWorkspace()
{
    noteNotYetBuilt("confirmClearNewerWorkspace()");
    co_return;
}

}  // namespace quessel
