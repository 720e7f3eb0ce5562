#pragma once

// The person-region step of a people session and the people selection mask: what a region
// analysis run and a selection preview capture, and the masks read from a session.

#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/engine/ComponentMaskBitmaps.h"
#include "Brisane/model/FilmType.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionRecipe.h"
#include "Brisane/model/PersonRegion.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Uuid.h"
#include "Brisane/segmentation/SemanticInstanceAnalysis.h"
#include "app/workspace/segmentation/SegmentationServiceTypes.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

class EnginePort;

// What a person-region analysis run captures when it starts.
struct PersonRegionAnalysisInputs {
    brisane::Uuid sessionID;
    brisane::Uuid frame;
    brisane::Image proxy;
    bool identity = false;
    std::optional<brisane::NegativeAutoAnalysis> analysis;
    brisane::FilmType filmType{};
    std::vector<int> offsets;  // ascending
    std::vector<brisane::SegmentationService::SemanticMaskInstance> instances;
    std::unordered_map<WorkspaceModel::PersonRegionAnalysisKey, PersonRegionServiceAnalysis> cached;
    int rotationDegrees = 0;
};

// What a people selection preview renders, and what decides whether its image is still shown.
struct PeopleSelectionPreviewInputs {
    std::shared_ptr<EnginePort> engine;
    brisane::MaskLayer layer;  // "People Region Preview": never stored
    brisane::NegativeConversionRecipe recipe;
    brisane::Image source;
    std::optional<brisane::NegativeAutoAnalysis> analysis;
    brisane::ComponentMaskBitmaps componentMasks;
    int runToken = 0;
    brisane::Uuid sessionID;
};

// The chosen regions of a selection: without repeats in declaration order, none at all when the
// entire person is among them.
std::vector<brisane::PersonRegion> chosenPersonRegions(const std::set<brisane::PersonRegion>& selected);

// The region masks of the person at `offset`, in the order of `regions`; empty without an
// analysis of that person.
std::vector<brisane::Image> personRegionMasks(int offset, const std::vector<brisane::PersonRegion>& regions,
                                              const WorkspaceModel::SemanticMaskEditingSession& session);

// The union mask of the people at `offsets` with the session's regions, and its replay status;
// no mask when it cannot be made.
std::pair<std::optional<brisane::Image>, SemanticReplayStatus> semanticSelectionMask(
    const WorkspaceModel::SemanticMaskEditingSession& session, const std::vector<int>& offsets);

}  // namespace quessel
