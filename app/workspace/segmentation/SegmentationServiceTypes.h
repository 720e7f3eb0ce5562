#pragma once

// The library's results that the segmentation pass and its port hand around, named for them.

#include "Brisane/segmentation/PersonRegionSegmentationService.h"
#include "Brisane/segmentation/SemanticInstanceAnalysis.h"
#include "app/scene/RVSceneAnalysisKey.h"
#include "app/scene/RVSceneAnalysisResult.h"

namespace quessel {

// The region masks and evidence of one person.
using PersonRegionServiceAnalysis = brisane::PersonRegionSegmentationService::Analysis;
// A finished scene analysis, shared and immutable; null stands for none.
using SharedSceneAnalysisResult = RVSceneAnalysis::SharedResult;

}  // namespace quessel
