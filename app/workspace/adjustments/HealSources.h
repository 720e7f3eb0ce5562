#pragma once

// Where heal repairs copy from: the repair sources of the active frame's strokes as the canvas
// draws them, the background search of donor proposals for dabs that have none, and moving a
// stroke's source. Like the stroke operations (HealStrokes.h) they work on the model through its
// public members and keep their state in its properties (the proposal cache and its revision,
// the running search, the memo of the sources). Main thread only; the search runs on its queue.

#include <optional>
#include <vector>

#include "Brisane/model/HealSpot.h"
#include "Brisane/platform/Image.h"
#include "Brisane/platform/Point.h"
#include "app/workspace/Vector.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/adjustments/HealValueTypes.h"

namespace quessel {

// The active frame's source preview, which donors are searched on, and its signature.
struct HealDonorSource {
    WorkspaceModel::HealDonorProposalSignature signature;
    brisane::Image image;
};
std::optional<HealDonorSource> activeHealDonorSource(const WorkspaceModel& model);

// Each stroke of the active frame (in the order of groupHealSpotsByStroke) with its dabs in
// display coordinates and where each copies from; empty without a frame, spots, source preview
// or geometry. Memoised on the spots, the source's signature, the geometry, the proposal
// revision and the stroke being searched.
std::vector<HealStrokeSource> healStrokeSources(WorkspaceModel& model);

// Searches donors, in the background, for the stroke's dabs that copy from nowhere yet (model
// repairs, clones without offset) and keeps them as proposals. One search at a time: the same
// search again is ignored, another one cancels it. Returns at once.
void requestHealDonorProposals(WorkspaceModel& model, const HealStrokeID& stroke);

// One donor-proposal search: the spots wanted with their directions, on an image of this size,
// stopping before the next spot once `cancellation` is cancelled; the results so far.
struct WantedDonor {
    brisane::HealSpot spot;
    std::optional<Vector> direction;
};
struct ProposedDonor {
    brisane::HealSpot spot;
    std::optional<Vector> offset;
};
std::vector<ProposedDonor> proposeDonorOffsets(const brisane::Image& source, const std::vector<WantedDonor>& wanted,
                                               int imageWidth, int imageHeight,
                                               const brisane::CancellationToken& cancellation);

// The donor offset (HealSpot units) that puts the source of the stroke's dab `dabIndex` at
// `point` (display-normalised); none when there is no such dab, preview or geometry.
std::optional<Vector> healSourceDragTarget(const WorkspaceModel& model, const HealStrokeID& stroke, int dabIndex,
                                           brisane::Point point);

// What moving a stroke's source did.
struct HealSourceMoveOutcome {
    enum class Kind { moved, unchanged, refusedNoFrame, refusedNoStroke, refusedCannotApply, refusedFilmBase };
    Kind kind = Kind::unchanged;
    Vector appliedOffset;   // moved: the offset every spot now has
    bool adjusted = false;  // moved: clamped so that every source stays inside the image
    friend bool operator==(const HealSourceMoveOutcome&, const HealSourceMoveOutcome&) = default;
};
// Gives every spot of the stroke one donor offset, clamped so each source keeps its margin inside
// the image, as donor copies with gains 1, in one undo step.
HealSourceMoveOutcome moveHealSource(WorkspaceModel& model, const HealStrokeID& stroke, Vector offset);

}  // namespace quessel
