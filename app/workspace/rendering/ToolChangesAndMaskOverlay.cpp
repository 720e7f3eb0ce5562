// Tool changes and the mask overlay. Not built yet: each member notes its call.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

void WorkspaceModel::activeToolDidChange(const std::optional<Tool>& previousTool)
{
    noteNotYetBuilt("activeToolDidChange(previousTool: "
                    + (previousTool ? std::string(toString(*previousTool)) : std::string("none")) + ")");
}

void WorkspaceModel::cancelMaskOverlay()
{
    noteNotYetBuilt("cancelMaskOverlay()");
}

void WorkspaceModel::refreshMaskOverlay()
{
    noteNotYetBuilt("refreshMaskOverlay()");
}

void WorkspaceModel::invalidateActiveDisplayTransform()
{
    noteNotYetBuilt("invalidateActiveDisplayTransform()");
}

void WorkspaceModel::updateAnalysisBoundary()
{
    noteNotYetBuilt("updateAnalysisBoundary()");
}

void WorkspaceModel::validateSelectedMaskLayer()
{
    noteNotYetBuilt("validateSelectedMaskLayer()");
}

}  // namespace quessel
