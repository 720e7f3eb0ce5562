// Members of features not built yet that the render path calls at its fixed points: the painted
// mask recomposition, segmentation, the mask tools and the loupe session. Each notes its call; the recomposition has no token to give yet.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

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

void WorkspaceModel::requestSegmentation(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe&)
{
    noteNotYetBuilt("requestSegmentation(jobID: " + callDescription::of(frame) + ")");
}

void WorkspaceModel::endMaskEditingTools()
{
    noteNotYetBuilt("endMaskEditingTools()");
}

void WorkspaceModel::discardLoupeSession()
{
    noteNotYetBuilt("discardLoupeSession()");
}

}  // namespace quessel
