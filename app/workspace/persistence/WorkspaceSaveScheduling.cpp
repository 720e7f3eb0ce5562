// Saving the workspace after changes. Not built yet: each member notes its call; a save attempt
// answers that nothing was restored yet, so it wrote nothing.

#include "app/platform/Task.h"
#include "app/workspace/QueueValueTypes.h"

namespace quessel {

void WorkspaceModel::scheduleWorkspaceSave()
{
    noteNotYetBuilt("scheduleWorkspaceSave()");
}

Task<WorkspaceModel::WorkspacePersistOutcome> WorkspaceModel::persistWorkspace()
{
    noteNotYetBuilt("persistWorkspace()");
    co_return WorkspacePersistOutcome::notYetRestored;
}

}  // namespace quessel
