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

#include <memory>

#include "Brisane/segmentation/PersonRegionSegmentationService.h"
#include "app/scene/RVSceneAnalysisKey.h"

namespace brisane::SegmentationService {
struct SemanticInstanceAnalysis;
enum class SemanticReplayStatus;
}  // namespace brisane::SegmentationService

namespace quessel::RVSceneAnalysis {
struct Result;
}  // namespace quessel::RVSceneAnalysis

namespace quessel {

using SemanticInstanceAnalysis = brisane::SegmentationService::SemanticInstanceAnalysis;
using SemanticReplayStatus = brisane::SegmentationService::SemanticReplayStatus;
using PersonRegionAnalysis = brisane::PersonRegionSegmentationService::Analysis;
using SceneAnalysisKey = RVSceneAnalysisKey;
using SceneAnalysisResult = std::shared_ptr<const RVSceneAnalysis::Result>;  // null: none

}  // namespace quessel
