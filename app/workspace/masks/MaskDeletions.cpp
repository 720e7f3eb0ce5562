// Deleting mask layers and components. Not built yet: each member notes its call.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::deleteMaskLayer(const brisane::Uuid& layer)
{
    noteNotYetBuilt("deleteMaskLayer(" + callDescription::of(layer) + ")");
}

void WorkspaceModel::deleteMaskComponent(const brisane::Uuid& layer, const brisane::Uuid& component)
{
    noteNotYetBuilt("deleteMaskComponent(" + callDescription::of(layer) + ", " + callDescription::of(component) + ")");
}

}  // namespace quessel
