// Mask canvas tools and the linear-gradient placement. Not built yet: the member notes its call
// and answers no placement.

#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

std::optional<WorkspaceModel::LinearPlacement> WorkspaceModel::validPendingLinearPlacement()
{
    noteNotYetBuilt("validPendingLinearPlacement()");
    return std::nullopt;
}

}  // namespace quessel
