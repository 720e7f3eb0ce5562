#pragma once

// The instance analysis of a people or object session: what it captures when the session opens,
// and the headshots it cuts for the people chooser.

#include <optional>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/MaskKind.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"
#include "Brisane/segmentation/SemanticInstanceAnalysis.h"
#include "app/platform/Task.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

class SegmentationPort;

// Captured when the analysis starts, so that later edits of the frame do not change it.
struct SemanticInstanceAnalysisInputs {
    brisane::Uuid frame;
    brisane::MaskKind kind = brisane::MaskKind::person;
    bool identity = false;  // the scan is already a positive
    brisane::Image proxy;
    std::optional<brisane::NegativeAutoAnalysis> analysis;
    brisane::FilmType filmType{};
    int rotationDegrees = 0;
    bool mirrored = false;
    WorkspaceModel::SemanticMaskEditIntent intent{WorkspaceModel::SemanticMaskEditIntent::CreateLayer{}};
};

// One headshot per instance, in instance order, cut from `displayImage` (the analysed image turned
// to the frame's display orientation); a null image where no crop can be made. The crops run as
// one work item of the segmentation lane; a task cancelled before the item runs gets
// CancellationError and nothing is computed.
Task<std::vector<brisane::Image>> personCandidateHeadshots(
    brisane::Image displayImage, std::vector<brisane::SegmentationService::SemanticMaskInstance> instances,
    int rotationDegrees, bool mirrored);

// The crops themselves, computed at once (what the lane's work item runs).
std::vector<brisane::Image> computePersonCandidateHeadshots(
    const brisane::Image& displayImage, const std::vector<brisane::SegmentationService::SemanticMaskInstance>& instances,
    int rotationDegrees, bool mirrored);

}  // namespace quessel
