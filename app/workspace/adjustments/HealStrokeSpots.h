#pragma once

// The pure parts of heal strokes: how a recipe's spots group into strokes, the donor analyses
// of a stroke's dabs, the spots a stroke becomes, and the rule that turns a dab's assessment into
// a donor proposal.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/HealSpot.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Point.h"
#include "app/workspace/Vector.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/HealValueTypes.h"
#include "app/workspace/ports/HealDonorPickerPort.h"

namespace quessel {

using HealDonorAssessment = brisane::HealDonorPicker::DonorAssessment;
using HealDonorChoice = brisane::HealDonorPicker::Choice;
using HealStrokeDirection = brisane::HealDonorPicker::StrokeDirection;

// One stroke of a recipe (or a spot of no stroke) and the positions of its spots.
struct HealStrokeGroup {
    HealStrokeID id;
    std::vector<std::size_t> indices;
    friend bool operator==(const HealStrokeGroup&, const HealStrokeGroup&) = default;
};

// The spots grouped by stroke number in first-seen order; a spot of stroke 0 is a group of its
// own. Each group lists its positions in increasing order.
std::vector<HealStrokeGroup> groupHealSpotsByStroke(const std::vector<brisane::HealSpot>& spots);

// The direction a stroke runs at each dab: dab 1 − dab 0 for the first (none for a stroke of one
// dab), dab i − dab i−1 for the others.
std::vector<std::optional<HealStrokeDirection>> strokeDabDirections(const std::vector<brisane::Point>& dabs);

// Every dab assessed at its centre with the spot radius and its direction, quantised to the
// source's pixel size. Runs on the heal donor queue.
std::vector<HealDonorAssessment> assessStrokeDabs(HealDonorPickerPort& picker, const brisane::Image& source,
                                                  const std::vector<brisane::Point>& dabs, double radius);
// The donor of one dab found without a direction (a clone stroke's first dab).
HealDonorChoice undirectedClonePick(HealDonorPickerPort& picker, const brisane::Image& source, brisane::Point point,
                                    double radius);

// A stroke filled from donors only: sampled mode, and an accepted assessment for every dab.
bool isDonorOnlyStroke(HealFillMode mode, const std::optional<std::vector<HealDonorAssessment>>& assessments,
                       std::size_t dabCount);

// The spots of a stroke, one per dab in dab order, at the dab's centre with the spot radius and
// stroke number 0: donor copies of a donor-only stroke, else model repairs when there is a model
// version, else plain clones with the pick's or the assessments' offsets and gains.
std::vector<brisane::HealSpot> makeHealStrokeSpots(const std::vector<brisane::Point>& dabs,
                                                   const std::optional<std::vector<HealDonorAssessment>>& assessments,
                                                   HealFillMode mode, const std::optional<std::string>& modelVersion,
                                                   const std::optional<HealDonorChoice>& undirectedPick, double radius);

// The donor proposal of a spot from its assessment on an image of this size: the assessed offset
// when accepted; else a found candidate's offset as the donor copy resolves it, unless it cannot
// be resolved, was clamped or overlaps the spot; else none.
std::optional<Vector> healProposalOffset(const brisane::HealSpot& spot, const HealDonorAssessment& assessment,
                                         int imageWidth, int imageHeight);

}  // namespace quessel
