// Dragging a stroke's repair source: the offset for the place the handle was dropped, and the
// move itself, which gives every spot of the stroke one donor offset (kept a margin inside the
// image) as one undo step.

#include <algorithm>
#include <cmath>
#include <limits>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/retouch/HealCompositor.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/adjustments/HealSources.h"
#include "app/workspace/adjustments/HealStrokeSpots.h"

namespace quessel {

using brisane::HealSpot;
using Outcome = HealSourceMoveOutcome;

namespace {

// Null when no frame is active, when it has no preview entry, or when its preview image is null.
// The pointer leads into the model's own preview map, so use it only while that map is unchanged.
const brisane::Image* activePreview(const WorkspaceModel& model)
{
    const std::optional<brisane::Uuid>& frame = model.activeJobID();
    if (!frame)
        return nullptr;
    const auto preview = model.sourcePreviews().find(*frame);
    return preview == model.sourcePreviews().end() || preview->second.isNull() ? nullptr : &preview->second;
}

// Groups the spots afresh on each call and moves the match out of the temporary list. The group's
// indices are positions in the `spots` passed in, so they hold only while that list keeps its
// order and length.
std::optional<HealStrokeGroup> strokeGroup(const std::vector<HealSpot>& spots, const HealStrokeID& stroke)
{
    for (HealStrokeGroup& group : groupHealSpotsByStroke(spots))
        if (group.id == stroke)
            return std::move(group);
    return std::nullopt;
}

std::int64_t roundedAwayFromZero(double value)
{
    return static_cast<std::int64_t>(std::round(value));  // std::round takes halves away from 0
}

// An outcome that moved nothing.
Outcome outcomeOf(Outcome::Kind kind)
{
    return {kind, Vector{}, false};
}

}  // namespace

std::optional<Vector> healSourceDragTarget(const WorkspaceModel& model, const HealStrokeID& stroke, int dabIndex,
                                           brisane::Point point)
{
    // The drop point is mapped back to source coordinates and measured from the dab's centre.
    // Nothing is rounded or clamped here; moveHealSource does that for the whole stroke.
    const brisane::NegativeConversionJob* active = model.activeJob();
    const brisane::Image* preview = activePreview(model);
    if (!active || !preview || preview->width() < 1)
        return std::nullopt;
    const std::optional<HealStrokeGroup> group = strokeGroup(active->recipe.spots, stroke);
    if (!group || dabIndex < 0 || std::size_t(dabIndex) >= group->indices.size())
        return std::nullopt;
    const std::optional<WorkspaceModel::DisplayGeometry> geometry = model.activeDisplayGeometry();
    if (!geometry)
        return std::nullopt;
    const brisane::Point source = geometry->sourcePoint(point);
    const HealSpot& spot = active->recipe.spots[group->indices[std::size_t(dabIndex)]];
    // Offsets count in image widths on both axes, while spot positions are shares of width and of
    // height. On a 3000 by 2000 preview, a drop 0.3 of the height below the dab gives 0.3 * 2000 /
    // 3000 = 0.2.
    const Vector offset{source.x - spot.x, (source.y - spot.y) * preview->height() / preview->width()};
    if (!std::isfinite(offset.dx) || !std::isfinite(offset.dy))
        return std::nullopt;
    return offset;
}

// Works on a copy of the spots and finishes every check before commitEdit, so a refused or
// unchanged move leaves the recipe as it was and adds no undo step.
HealSourceMoveOutcome moveHealSource(WorkspaceModel& model, const HealStrokeID& stroke, Vector offset)
{
    const brisane::NegativeConversionJob* active = model.activeJob();
    const brisane::Image* preview = activePreview(model);
    if (!active || !preview || preview->width() < 1 || preview->height() < 1)
        return outcomeOf(Outcome::Kind::refusedNoFrame);
    const std::optional<HealStrokeGroup> group = strokeGroup(active->recipe.spots, stroke);
    if (!group || group->indices.empty())
        return outcomeOf(Outcome::Kind::refusedNoStroke);
    const double width = preview->width();
    const double height = preview->height();
    // Whole preview pixels. Both axes multiply by the width, because the offset is in widths.
    const double wantedX = std::round(offset.dx * width);
    const double wantedY = std::round(offset.dy * width);
    if (!std::isfinite(wantedX) || !std::isfinite(wantedY))
        return outcomeOf(Outcome::Kind::refusedCannotApply);

    // The range that keeps every spot's source a margin inside the image.
    double lowX = -std::numeric_limits<double>::infinity(), highX = std::numeric_limits<double>::infinity();
    // Each spot narrows the range, so what remains suits all of them. At width 3000 and radius
    // 0.01 the margin is 45: a spot at x 0.25 allows -705 to 2205, one at 0.5 allows -1455 to
    // 1455, and together they leave -705 to 1455.
    double lowY = lowX, highY = highX;
    for (std::size_t index : group->indices) {
        const HealSpot& spot = active->recipe.spots[index];
        const double margin = 1.5 * std::max(spot.radius * width, 1.5);
        lowX = std::max(lowX, std::ceil(margin - spot.x * width));
        highX = std::min(highX, std::floor(width - margin - spot.x * width));
        lowY = std::max(lowY, std::ceil(margin - spot.y * height));
        highY = std::min(highY, std::floor(height - margin - spot.y * height));
    }
    // std::clamp below needs low <= high. The range is empty when spots pull apart: with margin 45
    // and width 3000, spots at pixels 10 and 2990 need at least 35 and at most -35.
    if (!std::isfinite(lowX) || !std::isfinite(highX) || !std::isfinite(lowY) || !std::isfinite(highY) || lowX > highX
        || lowY > highY)
        return outcomeOf(Outcome::Kind::refusedCannotApply);
    const std::int64_t pixelX = roundedAwayFromZero(std::clamp(wantedX, lowX, highX));
    const std::int64_t pixelY = roundedAwayFromZero(std::clamp(wantedY, lowY, highY));
    // A zero offset stands for "no source" elsewhere in the heal code, so it can't be stored as a
    // chosen one.
    if (pixelX == 0 && pixelY == 0)
        return outcomeOf(Outcome::Kind::refusedCannotApply);

    const Vector applied{double(pixelX) / width, double(pixelY) / width};
    std::vector<HealSpot> spots = active->recipe.spots;
    for (std::size_t index : group->indices) {
        HealSpot& spot = spots[index];
        const std::optional<brisane::HealCompositor::DonorOffset> resolved = brisane::HealCompositor::resolvedDonorOffset(
            spot.x, spot.y, spot.radius, applied.dx, applied.dy, int(width), int(height));
        // The compositor must arrive at exactly this pixel offset for each spot. Otherwise the
        // dabs of one stroke would copy from differing offsets, so a single mismatch refuses the
        // whole move.
        if (!resolved || resolved->wasClamped || resolved->pixelDX != pixelX || resolved->pixelDY != pixelY)
            return outcomeOf(Outcome::Kind::refusedCannotApply);
        // Whatever the spot was before, a model repair or a plain clone with gains, it becomes a
        // donor copy with neutral gains.
        spot.sourceDX = resolved->dx;
        spot.sourceDY = resolved->dy;
        spot.gainR = spot.gainG = spot.gainB = 1;
        spot.engine = brisane::HealCompositor::donorEngineVersion;
    }
    // Compares whole spots, so a plain clone moved to the offset it already has still counts as a
    // change: its engine differs.
    if (spots == active->recipe.spots)
        return outcomeOf(Outcome::Kind::unchanged);
    const brisane::Uuid frame = active->id();
    if (!model.checkNotAwaitingFilmBase({frame}))
        return outcomeOf(Outcome::Kind::refusedFilmBase);

    model.setLastRecipeEditDate(std::nullopt);  // the next slider edit starts a step of its own
    model.commitEdit({frame});
    // Looked up by id after commitEdit, and `active` is not used from there on.
    const std::size_t index = *model.jobIndex(frame);
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[index].recipe.spots = std::move(spots); });
    model.markJobAdjusted(index);
    model.requestRender(true);
    model.scheduleWorkspaceSave();
    // `adjusted` tells that the range cut the wish short: 1500 wanted with a limit of 1455 moves
    // by 1455 / 3000 = 0.485 and reports true.
    return {Outcome::Kind::moved, applied, pixelX != std::int64_t(wantedX) || pixelY != std::int64_t(wantedY)};
}

}  // namespace quessel
