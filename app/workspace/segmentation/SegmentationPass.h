#pragma once

// The segmentation pass: one request turned into bitmaps for one positive. It runs the people
// and foreground detectors at most once each, makes the subject bitmap, the scene bitmaps
// (SceneBitmaps.cpp) and replays the stored people and object components (SemanticReplay.cpp).
// A blocking function of its arguments alone, run as one work item of the segmentation lane: it
// never touches the model and never throws; every failure becomes an all-zero bitmap with an
// outcome, a replay status or a could-not-run record in the result.

#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Brisane/platform/Image.h"
#include "app/workspace/segmentation/SegmentationResult.h"

namespace quessel {

class SceneAnalysisProducer;
class SegmentationPort;

struct SegmentationPassInputs {
    std::unordered_set<EditorSegmentationKey> keys;
    std::vector<WorkspaceModel::SemanticSegmentationWork> semantic;
    // Handed to the person-region model and recorded with every people result that has regions.
    int personRegionRotationDegrees = 0;
    // What the detectors read, in the orientation of the frame's source: the positive, or the
    // frame's proxy when no positive could be made (then `positiveIsRawNegative`).
    brisane::Image positive;
    // The positive turned upright, which the scene delineation refines against; none without a
    // positive.
    std::optional<brisane::Image> sceneProxy;
    bool positiveIsRawNegative = false;
    // The frame's oriented rotation: scene bitmaps of the upright analysis are turned by it.
    int sceneRotationDegrees = 0;
    std::unordered_map<WorkspaceModel::PersonRegionAnalysisKey, PersonRegionServiceAnalysis> cachedPersonRegionAnalyses;
    SharedSceneAnalysisResult cachedSceneAnalysis;  // null: none
    std::optional<RVSceneAnalysisKey> sceneAnalysisKey;
    // The frame's shared scene analysis; waited on at most once, and only by a key that needs it.
    std::shared_ptr<SceneAnalysisProducer> sceneAnalysisProducer;
};

SegmentationResult computeSegmentationResult(SegmentationPort& port, const SegmentationPassInputs& inputs);

}  // namespace quessel
