// The instance analysis of a people or object session. Not built yet: the members note their
// calls.

#include "app/workspace/segmentation/SemanticInstanceAnalysisRun.h"

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::startSemanticInstanceAnalysis()
{
    noteNotYetBuilt("startSemanticInstanceAnalysis()");
}

Task<void> WorkspaceModel::runSemanticInstanceAnalysis(SemanticInstanceAnalysisInputs)
{
    noteNotYetBuilt("runSemanticInstanceAnalysis()");
    co_return;
}

void WorkspaceModel::refreshSemanticSelectionMask()
{
    noteNotYetBuilt("refreshSemanticSelectionMask()");
}

}  // namespace quessel
