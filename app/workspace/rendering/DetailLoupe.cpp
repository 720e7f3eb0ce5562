// The detail loupe. Not built yet: each member notes its call.

#include "app/platform/Task.h"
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

void WorkspaceModel::endLoupeSession()
{
    noteNotYetBuilt("endLoupeSession()");
}

void WorkspaceModel::setLoupeCenter(double, double)
{
    noteNotYetBuilt("setLoupeCenter()");
}

std::optional<brisane::Rect> WorkspaceModel::loupeTargetRect() const
{
    return std::nullopt;
}

Task<void> WorkspaceModel::renderLoupeTile()
{
    co_return;
}

void WorkspaceModel::restoreLoupeBaselineDenoise(std::size_t, const LoupeSessionBaseline&)
{
    noteNotYetBuilt("restoreLoupeBaselineDenoise()");
}

}  // namespace quessel
