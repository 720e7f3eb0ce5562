#pragma once

// The working state of one segmentation pass, shared by its stages (SegmentationPass.cpp,
// SceneBitmaps.cpp, SemanticReplay.cpp). Private to the pass.

#include <optional>
#include <unordered_map>

#include "app/workspace/segmentation/SegmentationPass.h"

namespace quessel {

struct SegmentationPassState {
    SegmentationPort& port;
    const SegmentationPassInputs& inputs;
    SegmentationResult result;
    std::optional<SemanticInstanceAnalysis> people;
    std::optional<SemanticInstanceAnalysis> foreground;
    // The scene analysis at hand: the cached one, or the producer's once it was waited for.
    SharedSceneAnalysisResult sceneAnalysis;
    bool producerWaitedFor = false;
    std::unordered_map<WorkspaceModel::PersonRegionAnalysisKey, PersonRegionServiceAnalysis> personRegionAnalyses;
    // The all-zero fallback at the positive's size, made once a pass when first needed (masks are
    // immutable, so every entry shares it); none when the positive has no pixels.
    bool emptyMaskMade = false;
    std::optional<brisane::Image> emptyMask;
};

const std::optional<brisane::Image>& emptyMaskAtPositiveSize(SegmentationPassState& pass);

// The bitmap and outcome of one key of kind sky, land, water, vegetation or buildings.
void writeSceneKey(SegmentationPassState& pass, const EditorSegmentationKey& key);

// The result entry of one people or object component.
void replaySemanticWork(SegmentationPassState& pass, const WorkspaceModel::SemanticSegmentationWork& work);

}  // namespace quessel
