// The linear-gradient placement: a press puts both ends on the point, a release a little way
// off sets the end. Not built yet: each member notes its call; there is no placement to give.

#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

std::optional<WorkspaceModel::LinearPlacement> WorkspaceModel::validPendingLinearPlacement()
{
    noteNotYetBuilt("validPendingLinearPlacement()");
    return std::nullopt;
}

void WorkspaceModel::startLinearGradientPlacement(double, double)
{
    noteNotYetBuilt("startLinearGradientPlacement()");
}

void WorkspaceModel::finishLinearGradientPlacement(double, double)
{
    noteNotYetBuilt("finishLinearGradientPlacement()");
}

}  // namespace quessel
