// The repair sources of the active frame's strokes, as the canvas draws them: each dab in
// display coordinates, where it copies from (its donor, a plain clone's placed source, or a
// proposal) and the stroke's state. Memoised: the canvas asks on every redraw.

#include "app/workspace/adjustments/HealSources.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/retouch/HealCompositor.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/adjustments/HealStrokeSpots.h"

namespace quessel {

using brisane::HealCompositor;
using brisane::HealSpot;
using brisane::Point;

namespace {

using PixelOffsets = std::set<std::pair<std::int64_t, std::int64_t>>;

// Everything the helpers below need for one computation. It borrows the geometry and the proposal
// table, so it must not outlive the healStrokeSources call that builds it.
struct SourceContext {
    const WorkspaceModel::DisplayGeometry& geometry;
    double width = 0;   // W, the preview's pixels
    double height = 0;  // H
    double frameWidth = 0;  // F, the displayed frame's width in preview pixels
    // Null when the cache belongs to another preview; dabs without an offset then count as having
    // no proposal.
    const WorkspaceModel::HealDonorProposalCache* proposals;
    // The stroke under search on this same preview, if there is one.
    std::optional<HealStrokeID> searched;
};

std::int64_t roundedAwayFromZero(double value)
{
    return static_cast<std::int64_t>(std::round(value));  // std::round takes halves away from 0
}

std::optional<Point> displayPoint(const SourceContext& context, Point source)
{
    return context.geometry.normalizedCropPoint(source);
}

// A dab whose offset is resolved as the donor copy resolves it.
void resolveOffset(const SourceContext& context, const HealSpot& spot, Vector offset, HealDabSource& dab,
                   PixelOffsets& offsets, HealSourceState resolvedState, HealSourceState unresolvedState)
{
    // moveHealSource and healProposalOffset resolve through this same function, so the source
    // drawn agrees with the offsets they accept.
    const std::optional<HealCompositor::DonorOffset> resolved = HealCompositor::resolvedDonorOffset(
        spot.x, spot.y, spot.radius, offset.dx, offset.dy, int(context.width), int(context.height));
    // Without a resolved offset the dab keeps an empty source and adds nothing to `offsets`, so it
    // can't make the stroke's offset look mixed.
    if (!resolved) {
        dab.state = unresolvedState;
        return;
    }
    offsets.insert({resolved->pixelDX, resolved->pixelDY});
    dab.wasClamped = resolved->wasClamped;
    dab.overlapsSpot = resolved->overlapsSpot;
    // Back from pixels to shares of the image, each axis by its own size: 600 pixels down a 2000
    // pixel height is 0.3, although the stored offset at width 3000 would be 0.2.
    dab.source = displayPoint(context, {spot.x + double(resolved->pixelDX) / context.width,
                                        spot.y + double(resolved->pixelDY) / context.height});
    dab.state = resolvedState;
}

// A plain clone's source is placed, not resolved: kept a margin inside the image.
void placeCloneSource(const SourceContext& context, const HealSpot& spot, HealDabSource& dab, PixelOffsets& offsets)
{
    const double width = context.width;
    const double height = context.height;
    // The same margin as in moveHealSource: one and a half radii, with the radius taken as at
    // least 1.5 pixels.
    const double margin = 1.5 * std::max(spot.radius * width, 1.5);
    const Point centre{spot.x * width, spot.y * height};
    const Point wanted{centre.x + spot.sourceDX * width, centre.y + spot.sourceDY * width};
    // The inner max keeps the clamp's bounds in order when the spot is too large for the image:
    // width 100 with margin 60 gives 60 to 60 instead of 60 to 40.
    const Point placed{std::clamp(wanted.x, margin, std::max(margin, width - margin)),
                       std::clamp(wanted.y, margin, std::max(margin, height - margin))};
    dab.wasClamped = placed.x != wanted.x || placed.y != wanted.y;
    // Two margins are three radii: with a 30 pixel radius, a source less than 90 pixels from the
    // centre counts as overlapping.
    dab.overlapsSpot = std::hypot(placed.x - centre.x, placed.y - centre.y) < 2 * margin;
    offsets.insert({roundedAwayFromZero(placed.x - centre.x), roundedAwayFromZero(placed.y - centre.y)});
    dab.source = displayPoint(context, {placed.x / width, placed.y / height});
    dab.state = HealSourceState::inUse;
}

// The engine and the offset decide the case: a donor copy, a plain clone with an offset, another
// engine with an offset, or a dab with no offset, which depends on the proposal table. The dab's
// pixel offset, if it has one, goes into `offsets` for the stroke's common-offset test.
HealDabSource dabSource(const SourceContext& context, const HealSpot& spot, std::size_t index, const HealStrokeID& stroke,
                        PixelOffsets& offsets)
{
    HealDabSource dab;
    dab.spotIndex = index;
    dab.center = displayPoint(context, {spot.x, spot.y}).value_or(Point{});
    // From a share of the preview's width to a share of the displayed frame's: radius 0.01 at
    // width 3000 with a frame 1500 pixels wide gives 0.02.
    dab.radius = spot.radius * context.width / context.frameWidth;
    const bool zeroOffset = spot.sourceDX == 0 && spot.sourceDY == 0;
    if (HealCompositor::isDonorEngine(spot.engine)) {
        Vector offset{spot.sourceDX, spot.sourceDY};
        if (zeroOffset) {
            // Drawn towards the image centre, as the donor copy would look for it.
            const double reach = 3.6 * std::max(spot.radius * context.width, 1.5);
            // Both parts are divided by the width, the unit of offsets. On 3000 by 2000 with
            // radius 0.01 the reach is 108 pixels, so a spot at (0.2, 0.5) gets (0.036, 0.036). A
            // spot exactly in the middle goes left, but down.
            offset = {(spot.x * context.width < context.width / 2 ? reach : -reach) / context.width,
                      (spot.y * context.height <= context.height / 2 ? reach : -reach) / context.width};
        }
        // A donor copy counts as in use even when its offset can't be resolved; it then merely has
        // no source to draw.
        resolveOffset(context, spot, offset, dab, offsets, HealSourceState::inUse, HealSourceState::inUse);
    } else if (!spot.engine && !zeroOffset) {
        placeCloneSource(context, spot, dab, offsets);
    } else if (!zeroOffset) {
        // The engine here is set but is not the donor copy, so the offset is shown only as a
        // proposal.
        resolveOffset(context, spot, {spot.sourceDX, spot.sourceDY}, dab, offsets, HealSourceState::proposed,
                      HealSourceState::none);
    } else {
        // The table is keyed by the spot itself, not by its index, so a proposal is found again
        // even if other spots were added or removed.
        const WorkspaceModel::HealDonorProposal* proposal = nullptr;
        if (context.proposals)
            if (auto found = context.proposals->proposals.find(spot); found != context.proposals->proposals.end())
                proposal = &found->second;
        // A missing entry means the spot was not searched yet. An entry without an offset means
        // the search found nothing usable, and requestHealDonorProposals will not search that spot
        // again.
        if (!proposal)
            dab.state = context.searched == stroke ? HealSourceState::searching : HealSourceState::notRequested;
        else if (!proposal->offset)
            dab.state = HealSourceState::none;
        else
            resolveOffset(context, spot, *proposal->offset, dab, offsets, HealSourceState::proposed,
                          HealSourceState::none);
    }
    dab.sourceOutsideCrop = dab.source && (dab.source->x < 0 || dab.source->x > 1 || dab.source->y < 0 || dab.source->y > 1);
    return dab;
}

// The first match wins, so one dab in use beside proposed ones gives partlyInUse, and one proposed
// beside searching ones gives proposed. The list must not be empty: zero of zero dabs would count
// as all in use.
HealStrokeSourceState strokeState(const std::vector<HealDabSource>& dabs)
{
    const auto count = [&](HealSourceState state) {
        return std::ranges::count_if(dabs, [&](const HealDabSource& dab) { return dab.state == state; });
    };
    const auto inUse = count(HealSourceState::inUse);
    if (inUse == std::ssize(dabs))
        return HealStrokeSourceState::inUse;
    if (inUse > 0)
        return HealStrokeSourceState::partlyInUse;
    if (count(HealSourceState::proposed) > 0)
        return HealStrokeSourceState::proposed;
    if (count(HealSourceState::searching) > 0)
        return HealStrokeSourceState::searching;
    if (count(HealSourceState::notRequested) > 0)
        return HealStrokeSourceState::notRequested;
    return HealStrokeSourceState::none;
}

// Strokes and their dabs keep the order of groupHealSpotsByStroke, and each dab remembers its
// index in the recipe's spot list.
std::vector<HealStrokeSource> computeStrokeSources(const std::vector<HealSpot>& spots, const SourceContext& context)
{
    std::vector<HealStrokeSource> sources;
    for (const HealStrokeGroup& group : groupHealSpotsByStroke(spots)) {
        HealStrokeSource stroke;
        stroke.id = group.id;
        PixelOffsets offsets;
        for (std::size_t index : group.indices)
            stroke.dabs.push_back(dabSource(context, spots[index], index, group.id, offsets));
        if (stroke.dabs.empty())
            continue;
        for (std::size_t at = 0; at < stroke.dabs.size(); ++at) {
            const HealDabSource& dab = stroke.dabs[at];
            // The first dab that has a source becomes the anchor, and the stroke's display offset
            // is measured on it alone. With no source at all, both stay unset.
            if (dab.source && !stroke.anchorDabIndex) {
                stroke.anchorDabIndex = at;
                stroke.displayOffset = Vector{dab.source->x - dab.center.x, dab.source->y - dab.center.y};
            }
            stroke.wasClamped = stroke.wasClamped || dab.wasClamped;
            stroke.overlapsSpot = stroke.overlapsSpot || dab.overlapsSpot;
            stroke.sourceOutsideCrop = stroke.sourceOutsideCrop || dab.sourceOutsideCrop;
        }
        // Compared in whole pixels, so tiny differences between stored fractions don't count. A
        // stroke with no resolved offset also passes as common.
        stroke.offsetIsCommon = offsets.size() < 2;
        stroke.state = strokeState(stroke.dabs);
        sources.push_back(std::move(stroke));
    }
    return sources;
}

}  // namespace

// The signature joins frame, preview URL and pixel size. Cached proposals, a finished search and
// the memo are matched against it, so results from another preview are not used.
std::optional<HealDonorSource> activeHealDonorSource(const WorkspaceModel& model)
{
    const std::optional<brisane::Uuid>& frame = model.activeJobID();
    if (!frame)
        return std::nullopt;
    const auto preview = model.sourcePreviews().find(*frame);
    if (preview == model.sourcePreviews().end() || preview->second.isNull())
        return std::nullopt;
    const auto url = model.sourcePreviewURLs().find(*frame);
    return HealDonorSource{{*frame, url == model.sourcePreviewURLs().end() ? std::nullopt : std::optional(url->second),
                            preview->second.width(), preview->second.height()},
                           preview->second};
}

// Gathers all inputs first and builds the key from them, then either returns the memo or computes
// and stores a new one.
std::vector<HealStrokeSource> healStrokeSources(WorkspaceModel& model)
{
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (!active || active->recipe.spots.empty())
        return {};
    const std::optional<HealDonorSource> source = activeHealDonorSource(model);
    const std::optional<WorkspaceModel::DisplayGeometry> geometry = model.activeDisplayGeometry();
    if (!source || !geometry || source->signature.width <= 0 || source->signature.height <= 0)
        return {};
    const double frameWidth = geometry->boxWidth * geometry->frame.width;
    // Written as a negation so that NaN is turned away too; the dab radius is divided by this
    // width.
    if (!(frameWidth > 0))
        return {};

    const std::optional<WorkspaceModel::HealDonorProposalCache>& cache = model.healDonorProposalCache();
    // Points into the model's cache rather than copying the table; it is used up before this
    // function returns.
    const WorkspaceModel::HealDonorProposalCache* proposals =
        cache && cache->signature == source->signature ? &*cache : nullptr;
    std::optional<HealStrokeID> searched;
    if (const auto& search = model.healDonorProposalSearching(); search && search->signature == source->signature)
        searched = search->stroke;

    // The proposals enter the key only through their revision number, so whoever changes the cache
    // must raise it. Any further input that affects the result has to be added here, or the canvas
    // would get outdated sources.
    WorkspaceModel::HealStrokeSourcesKey key{active->recipe.spots, source->signature, *geometry,
                                             model.healDonorProposalCacheRevision(), searched};
    if (const auto& memo = model.healStrokeSourcesMemo(); memo && memo->key == key)
        return memo->value;
    const SourceContext context{*geometry, double(source->signature.width), double(source->signature.height),
                                frameWidth, proposals, searched};
    std::vector<HealStrokeSource> sources = computeStrokeSources(active->recipe.spots, context);
    model.setHealStrokeSourcesMemo(WorkspaceModel::HealStrokeSourcesMemo{std::move(key), sources});
    return sources;
}

}  // namespace quessel
