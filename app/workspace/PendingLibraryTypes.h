#pragma once

// Results of library services that the model holds in its properties, named for the model.
// Those of services not built yet are placeholders with the equality the model relies on; when
// the service lands, its alias here points at the service's own type and the placeholder goes.
//
//   SemanticInstanceAnalysis  SegmentationService.SemanticInstanceAnalysis (people and object instances)
//   SemanticReplayStatus      SegmentationService.SemanticReplayStatus (a replayed stored mask)
//   PersonRegionAnalysis      PersonRegionSegmentationService.Analysis (the regions of one person; not built yet)
//   SceneAnalysisKey          RVSceneAnalysisKey (source generation, proxy size, analysis version)
//   SceneAnalysisResult       RVSceneAnalysis.Result (not built yet)

#include "app/scene/RVSceneAnalysisKey.h"

namespace brisane::SegmentationService {
struct SemanticInstanceAnalysis;
enum class SemanticReplayStatus;
}  // namespace brisane::SegmentationService

namespace quessel {

namespace pending {

struct PersonRegionAnalysis {};
struct SceneAnalysisResult {};

}  // namespace pending

using SemanticInstanceAnalysis = brisane::SegmentationService::SemanticInstanceAnalysis;
using SemanticReplayStatus = brisane::SegmentationService::SemanticReplayStatus;
using PersonRegionAnalysis = pending::PersonRegionAnalysis;
using SceneAnalysisKey = RVSceneAnalysisKey;
using SceneAnalysisResult = pending::SceneAnalysisResult;

}  // namespace quessel
