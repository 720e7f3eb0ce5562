#pragma once

// The heal tool's model operations: its state (whether the heal model can be used, the fill
// mode of new repairs, the brush keys), the hand-over and commit of a painted stroke, the
// clearing of a frame's repairs and the donor proposals a model-filled stroke leaves. They work
// on the model through its public members; every piece of state they keep is one of its
// properties (pendingHealStrokeCount, healStrokeTailByJobID, healSpotGenerationByJobID, the
// proposal cache). Main thread only; the donor analyses run on the heal donor queue.

#include <cstdint>
#include <vector>

#include "Brisane/model/HealSpot.h"
#include "Brisane/platform/Point.h"
#include "Brisane/platform/Uuid.h"
#include "Brisane/retouch/HealDonorPicker.h"
#include "app/workspace/WorkspaceModel.h"

namespace brisane {
class SerialQueue;
}

namespace quessel {

enum class HealFillMode : std::uint8_t;

// The heal model cannot be used: it is not available, and it does not ship or its load has
// finished. False while a shipped model is still loading.
bool healModelUnavailable(const WorkspaceModel& model);
// The fill mode new repairs of the active frame get: the black-and-white or the colour one.
HealFillMode activeHealFillMode(const WorkspaceModel& model);
// Sets the fill mode of the active frame's kind; the preferences store it in every case.
void setHealFillMode(WorkspaceModel& model, HealFillMode mode);
// The bracket keys: with the heal tool, steps its brush by the direction (a step of 12 %, at
// least 1 point, within 4…60); the feather flag is used and changes nothing. True when the key
// was used. Every other tool goes to the mask brush's step (masks/BrushSizeKeys.h).
bool stepBrushSize(WorkspaceModel& model, int direction, bool feather);

// Hands a painted stroke over: dab centres normalised to the displayed frame (0…1 from its
// top-left corner) in drawing order, the radius a fraction of the displayed frame's width.
// Returns at once; the spots land later, after the donor analysis, the heal model's load when
// the stroke needs it and the frame's previous stroke. A stroke holding a number that is not
// finite is dropped here.
void commitHealStroke(WorkspaceModel& model, const std::vector<brisane::Point>& dabs, double radius);
// Removes every heal spot of the active frame as one undo step; strokes still under way for it
// are dropped. Nothing for a frame without spots.
void clearHealSpots(WorkspaceModel& model);
// The end of a stroke's task: the pending count goes down (never below 0) and the frame's tail
// entry goes when it is still this stroke's.
void finishHealStroke(WorkspaceModel& model, const brisane::Uuid& frame, const brisane::Uuid& token);
// Keeps the dab assessments of a model-filled stroke as donor proposals of its spots, in the
// cache of `signature`, or in a new one when the signature's frame is the active frame.
void recordStrokeDonorProposals(WorkspaceModel& model, const WorkspaceModel::HealDonorProposalSignature& signature,
                                const std::vector<brisane::HealSpot>& spots,
                                const std::vector<brisane::HealDonorPicker::DonorAssessment>& assessments);

// The serial queue "com.orvel.Quessel.healdonor" of every stroke's analyses, made on first use.
brisane::SerialQueue& healDonorQueue();

}  // namespace quessel
