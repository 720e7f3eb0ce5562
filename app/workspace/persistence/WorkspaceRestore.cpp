// Restoring the saved workspace at launch. Not built yet: the member notes its call.

#include "app/platform/Task.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

Task<void> WorkspaceModel::restoreWorkspace()
{
    noteNotYetBuilt("restoreWorkspace()");
    co_return;
}

}  // namespace quessel
