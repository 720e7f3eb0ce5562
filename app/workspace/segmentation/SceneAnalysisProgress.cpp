// The scene-analysis progress ticker. Not built yet: the members note their calls.

#include "app/platform/Task.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::startSceneAnalysisProgress(bool)
{
    noteNotYetBuilt("startSceneAnalysisProgress()");
}

Task<void> WorkspaceModel::runSceneAnalysisProgress(double)
{
    noteNotYetBuilt("runSceneAnalysisProgress()");
    co_return;
}

}  // namespace quessel
