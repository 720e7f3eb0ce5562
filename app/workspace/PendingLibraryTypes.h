#pragma once

// Results of library services the model holds in its properties but that are not built yet.
// Each is a placeholder with the equality the model relies on; when the service lands, its
// alias in WorkspaceModel points at the service's own type and this placeholder goes.
//
//   SemanticInstanceAnalysis  SegmentationService.SemanticInstanceAnalysis (people and object instances)
//   SemanticReplayStatus      SegmentationService.SemanticReplayStatus (a replayed stored mask)
//   PersonRegionAnalysis      PersonRegionSegmentationService.Analysis (the regions of one person)
//   SceneAnalysisKey          RVSceneAnalysisKey (source generation, proxy size, analysis version)
//   SceneAnalysisResult       RVSceneAnalysis.Result

namespace quessel {

namespace pending {

struct SemanticInstanceAnalysis {};
enum class SemanticReplayStatus { resolved };
struct PersonRegionAnalysis {};
struct SceneAnalysisKey {
    friend bool operator==(const SceneAnalysisKey&, const SceneAnalysisKey&) = default;
};
struct SceneAnalysisResult {};

}  // namespace pending

using SemanticInstanceAnalysis = pending::SemanticInstanceAnalysis;
using SemanticReplayStatus = pending::SemanticReplayStatus;
using PersonRegionAnalysis = pending::PersonRegionAnalysis;
using SceneAnalysisKey = pending::SceneAnalysisKey;
using SceneAnalysisResult = pending::SceneAnalysisResult;

}  // namespace quessel
