#pragma once

// What the segmentation task of a render pass captures when it starts: the frame's proxy and
// what makes its positive, the scene key and analysis at hand, and the work to do.

#include <optional>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/ConversionStage.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/segmentation/SegmentationServiceTypes.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

struct SegmentationRunInputs {
    brisane::Uuid frame;
    brisane::Image proxy;
    brisane::ConversionStage stage = brisane::ConversionStage::logDensity;
    std::optional<brisane::NegativeAutoAnalysis> analysis;
    brisane::FilmType filmType{};
    int orientedRotationDegrees = 0;
    bool sceneFeedNeeded = false;
    SharedSceneAnalysisResult cachedSceneAnalysis;  // null: none fits the key
    RVSceneAnalysisKey sceneKey;
    WorkspaceModel::SegmentationRequest request;
};

}  // namespace quessel
