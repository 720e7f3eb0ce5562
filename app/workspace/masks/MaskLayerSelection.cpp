// Choosing a mask layer. Not built yet: each member notes its call.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::selectMaskLayer(const brisane::Uuid& layer)
{
    noteNotYetBuilt("selectMaskLayer(" + callDescription::of(layer) + ")");
}

std::optional<brisane::Uuid> WorkspaceModel::singlePersonComponentID(const brisane::Uuid& layer) const
{
    noteNotYetBuilt("singlePersonComponentID(" + callDescription::of(layer) + ")");
    return std::nullopt;
}

}  // namespace quessel
