#pragma once

// Sampling a range mask on the image while its session is open: a click, a dragged box or a
// sampled box moved to a new place becomes one request, whose measurement is committed into the
// session's component as a contribution. Every outcome shows in the session's message line.
// Free functions over the model's public members. (Accepting a request and measuring it in the
// background are not built yet.)

#include <cstddef>
#include <optional>

#include "Brisane/analysis/RangeMaskPatchMeasurement.h"
#include "Brisane/analysis/RangeMaskRegionMeasurement.h"
#include "Brisane/model/MaskColorRangeContribution.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/masks/MaskEditChecks.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

// The commits of a measured sample into the session's component of the frame at `frameIndex`:
// true when the recipe was written, as one undo step. A refusal may set the session's message.
bool commitRangeMaskPointSample(WorkspaceModel& model, const brisane::RangeMaskPatchMeasurement& measurement,
                                const WorkspaceModel::RangeMaskEditingSession& session, std::size_t frameIndex);
bool commitRangeMaskRegionSample(WorkspaceModel& model, const brisane::RangeMaskRegionMeasurement& measurement,
                                 const WorkspaceModel::RangeMaskEditingSession& session, std::size_t frameIndex);
bool commitMovedRangeMaskRegion(WorkspaceModel& model, const brisane::RangeMaskRegionMeasurement& measurement,
                                const WorkspaceModel::RangeMaskEditingSession& session,
                                const brisane::Uuid& contribution, std::size_t frameIndex);
// Appends a new contribution to the session's component; the session's first one creates the
// component (and the layer, named after the kind, when the session creates one), after which
// the session edits that component.
bool appendRangeContribution(WorkspaceModel& model, const EditorRangeContribution& contribution,
                             const WorkspaceModel::RangeMaskEditingSession& session, std::size_t frameIndex);
// A luminance session whose samples are read as lightness: one creating its component, or one
// on a third-version component.
bool rangeSessionUsesLightness(const WorkspaceModel& model, const WorkspaceModel::RangeMaskEditingSession& session,
                               std::size_t frameIndex);

// The colour contribution of a measured box: its colours as measured (the first 8 when there are
// more) around the suggested tolerance kept within 0 and 300, sourced from the measured
// rectangle. None when the box gave no colour.
std::optional<brisane::MaskColorRangeContribution> makeRegionColorContribution(
    const brisane::RangeMaskRegionMeasurement& measurement, const brisane::Uuid& id);

}  // namespace quessel
