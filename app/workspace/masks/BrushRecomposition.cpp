// The painted-mask recomposition. Not built yet: each member notes its call; the recomposition
// has no token to give yet.

#include "app/platform/Task.h"
#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::startBrushRecomposition(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe&,
                                             bool overlayAffected, bool imageAffected)
{
    noteNotYetBuilt("startBrushRecomposition(jobID: " + callDescription::of(frame) + ", overlay: "
                    + callDescription::of(overlayAffected) + ", image: " + callDescription::of(imageAffected) + ")");
}

std::optional<brisane::Uuid> WorkspaceModel::currentBrushRecompositionToken(const brisane::Uuid& frame)
{
    noteNotYetBuilt("currentBrushRecompositionToken(jobID: " + callDescription::of(frame) + ")");
    return std::nullopt;
}

void WorkspaceModel::brushRecompositionImageFinished(const std::optional<brisane::Uuid>& token, bool published)
{
    noteNotYetBuilt("brushRecompositionImageFinished(token: " + callDescription::of(token)
                    + ", published: " + callDescription::of(published) + ")");
}

void WorkspaceModel::brushRecompositionOverlayFinished(const std::optional<brisane::Uuid>& token, bool success)
{
    noteNotYetBuilt("brushRecompositionOverlayFinished(token: " + callDescription::of(token)
                    + ", success: " + callDescription::of(success) + ")");
}

void WorkspaceModel::dropStaleBrushRecomposition()
{
    noteNotYetBuilt("dropStaleBrushRecomposition()");
}

void WorkspaceModel::clearBrushRecomposition()
{
    noteNotYetBuilt("clearBrushRecomposition()");
}

void WorkspaceModel::failBrushRecomposition(const std::string&)
{
}

void WorkspaceModel::completeBrushRecompositionIfDone()
{
}

Task<void> WorkspaceModel::runBrushRecompositionMeter(brisane::Uuid)
{
    co_return;
}

Task<void> WorkspaceModel::clearBrushRecompositionStatusLater()
{
    co_return;
}

}  // namespace quessel
