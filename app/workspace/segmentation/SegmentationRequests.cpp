// Segmentation requests. Not built yet: the members note their calls.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"
#include "app/workspace/segmentation/SharedSceneAnalysis.h"

namespace quessel {

void WorkspaceModel::requestSegmentation(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe&)
{
    noteNotYetBuilt("requestSegmentation(jobID: " + callDescription::of(frame) + ")");
}

WorkspaceModel::SegmentationRequest WorkspaceModel::segmentationRequest(const brisane::Uuid& frame,
                                                                        const brisane::NegativeConversionRecipe&,
                                                                        bool, bool) const
{
    noteNotYetBuilt("segmentationRequest(jobID: " + callDescription::of(frame) + ")");
    return {};
}

void WorkspaceModel::cancelSupersededSegmentation(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe&)
{
    noteNotYetBuilt("cancelSupersededSegmentation(jobID: " + callDescription::of(frame) + ")");
}

SceneAnalysisResult WorkspaceModel::cachedSceneAnalysis(const brisane::Uuid& frame, const SceneAnalysisKey&) const
{
    noteNotYetBuilt("cachedSceneAnalysis(jobID: " + callDescription::of(frame) + ")");
    return nullptr;
}

std::shared_ptr<SharedSceneAnalysis> WorkspaceModel::sceneAnalysisTask(const brisane::Uuid& frame, const SceneAnalysisKey&,
                                                                       const brisane::Image&, bool)
{
    noteNotYetBuilt("sceneAnalysisTask(jobID: " + callDescription::of(frame) + ")");
    return nullptr;
}

}  // namespace quessel
