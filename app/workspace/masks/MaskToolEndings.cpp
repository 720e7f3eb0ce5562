// The shared mask editing state and the ending of the mask tools. Not built yet: each member
// notes its call.

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::endBrushTool()
{
    noteNotYetBuilt("endBrushTool()");
}

void WorkspaceModel::endRangeMaskSession()
{
    noteNotYetBuilt("endRangeMaskSession()");
}

void WorkspaceModel::endSemanticMaskSession()
{
    noteNotYetBuilt("endSemanticMaskSession()");
}

void WorkspaceModel::reconcileMaskCanvasTool()
{
    noteNotYetBuilt("reconcileMaskCanvasTool()");
}

}  // namespace quessel
