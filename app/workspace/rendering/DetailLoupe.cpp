// The detail loupe. Not built yet: each member notes its call.

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::restartLoupeRender()
{
    noteNotYetBuilt("restartLoupeRender()");
}

void WorkspaceModel::captureLoupeSessionBaseline()
{
    noteNotYetBuilt("captureLoupeSessionBaseline()");
}

}  // namespace quessel
