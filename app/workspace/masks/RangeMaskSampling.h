#pragma once

// Sampling a range mask on the image while its session is open: a click, a dragged box or a
// sampled box moved to a new place becomes one request; accepting it checks the session and what
// the frame needs, then one background task decodes the source (unless it is at hand), analyses
// it (unless an analysis fits), measures the point or box with the engine and, back on the main
// thread, commits the result only when the tool, the session, the frame and what the frame was
// measured under are unchanged. One sample at a time per session; every outcome shows in the
// session's message line. Free functions over the model's public members.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "Brisane/analysis/RangeMaskPatchMeasurement.h"
#include "Brisane/analysis/RangeMaskRegionMeasurement.h"
#include "Brisane/model/MaskColorRangeContribution.h"
#include "Brisane/platform/Point.h"
#include "Brisane/platform/Rect.h"
#include "Brisane/platform/Uuid.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/masks/MaskEditChecks.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

// What one sample reads: a source point, a new box, or an existing box of the session's
// component at a new place. Points and boxes are in unit coordinates of the source image in its
// own orientation (before rotation, mirroring and crop).
struct RangeMaskSampleRequest {
    enum class Kind : std::uint8_t { point, region, movedRegion };

    Kind kind = Kind::point;
    brisane::Point point;                         // point only
    brisane::Rect rect;                           // region and movedRegion
    std::optional<brisane::Uuid> contributionID;  // movedRegion only

    static RangeMaskSampleRequest atPoint(brisane::Point point) { return {Kind::point, point, {}, std::nullopt}; }
    static RangeMaskSampleRequest inRegion(brisane::Rect rect) { return {Kind::region, {}, rect, std::nullopt}; }
    static RangeMaskSampleRequest movedRegion(brisane::Rect rect, brisane::Uuid contribution)
    {
        return {Kind::movedRegion, {}, rect, contribution};
    }
    friend bool operator==(const RangeMaskSampleRequest&, const RangeMaskSampleRequest&) = default;
};

// A click at (x, y) of the displayed, cropped image (unit coordinates, origin top left).
void sampleRangeMaskPoint(WorkspaceModel& model, double x, double y);
// The box sample `contribution`, grabbed where it was (`grabbed`, source coordinates), dragged
// from `start` to `end` (displayed coordinates): sampled again at its new place, which is kept
// inside the source image.
void moveRangeMaskRectangle(WorkspaceModel& model, const brisane::Uuid& contribution, const brisane::Rect& grabbed,
                            brisane::Point start, brisane::Point end);
// Accepts or refuses one sample and starts its background task; the outcome shows later in
// rangeMaskMessage, the recipe and the session.
void startRangeMaskSampling(WorkspaceModel& model, const RangeMaskSampleRequest& request);
// Clears rangeMaskSamplingGeneration while it still names `session`'s generation.
void finishRangeMaskSampling(WorkspaceModel& model, const WorkspaceModel::RangeMaskEditingSession& session);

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
