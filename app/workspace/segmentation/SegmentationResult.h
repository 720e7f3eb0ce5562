#pragma once

// What one segmentation pass found for one positive: the subject and scene bitmaps with their
// outcomes and could-not-run records, the replayed people and object masks, the person-region
// analyses it had to compute, and the scene analysis it had at hand. The caller publishes it.

#include <optional>
#include <string_view>
#include <unordered_map>

#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/segmentation/SegmentationServiceTypes.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

// Ends the message of a mask left unavailable by its pass; an export drops it from the reason it
// gives, since the export refuses rather than leaving the mask inactive.
inline constexpr std::string_view inactiveMaskSentence =
    " The mask was left inactive instead of being mistaken for photographic absence.";

// A people or object component replayed: the key it was replayed for, the rotation its person
// regions were analysed at (none without regions), the bitmap with its replay status, and why the
// detector could not do its work, if it could not.
struct SemanticSegmentationResult {
    brisane::SemanticMaskReplayKey key;
    std::optional<int> personRegionRotationDegrees;
    brisane::SegmentationService::SemanticMaskResolution resolution;
    std::optional<WorkspaceModel::MaskDetectorFailure> couldNotRun;
};

struct SegmentationResult {
    std::unordered_map<EditorSegmentationKey, brisane::Image> keys;
    std::unordered_map<EditorSegmentationKey, EditorSegmentationOutcome> outcomes;
    std::unordered_map<EditorSegmentationKey, WorkspaceModel::MaskDetectorFailure> couldNotRun;
    std::unordered_map<brisane::Uuid, SemanticSegmentationResult> semantic;
    std::unordered_map<WorkspaceModel::PersonRegionAnalysisKey, PersonRegionServiceAnalysis> personRegionAnalyses;
    SharedSceneAnalysisResult sceneAnalysis;  // null: none at hand
    std::optional<RVSceneAnalysisKey> sceneAnalysisKey;
};

}  // namespace quessel
