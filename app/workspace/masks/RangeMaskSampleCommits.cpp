// Committing a measured range-mask sample into the session's component: a point or a box
// becomes a new contribution (the first one creates the component, and the layer when the
// session creates one), a moved box replaces its contribution in place. Each commit is one undo
// step taken just before the recipe is written; a frame waiting for its film base takes none.

#include <algorithm>
#include <variant>

#include "Brisane/analysis/RangeMaskPatchMeasurement.h"
#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/MaskRangeSemantics.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/masks/MaskEditChecks.h"
#include "app/workspace/masks/RangeMaskSampling.h"
#include "app/workspace/masks/RangeMaskSession.h"

namespace quessel {

namespace {

using Session = WorkspaceModel::RangeMaskEditingSession;

// The same text serves as the session's message and as the title of the notice.
const char* const waitingTitle = "Change dropped: this frame is waiting for the film base";
const char* const waitingDetail =
    "Work started on this frame finished while a film base was being applied to it, so its result was not "
    "written. Edits to this frame resume when the film base reaches it.";

brisane::MaskRangeSourceRectangle rectangleOf(const brisane::Rect& rect)
{
    // The rectangle is standardized first so that origin and size are read from the same
    // normalised box.
    const brisane::Rect box = rect.standardized();
    return brisane::MaskRangeSourceRectangle{box.minX(), box.minY(), box.width, box.height};
}

bool isVersion3(const brisane::MaskComponent& component)
{
    // An absent version compares unequal to the string, so a component without one is not third
    // version.
    return component.rangeSemanticsVersion == std::string(brisane::MaskRangeSemanticsV3::version);
}

// Where the session's layer and component sit in a recipe; the component's index is none when
// the session names none or it is missing.
struct Target {
    std::size_t layer = 0;
    std::optional<std::size_t> component;
};

std::optional<Target> targetOf(const brisane::NegativeConversionRecipe& recipe, const Session& session)
{
    // A session that names no layer, or one that is gone, has no target at all. A missing
    // component still gives a target with its layer, so callers that need the component must check
    // both levels.
    if (!session.layerID)
        return std::nullopt;
    const auto& layers = recipe.maskLayers;
    auto layer = std::ranges::find_if(layers, [&](const brisane::MaskLayer& each) { return each.id == *session.layerID; });
    if (layer == layers.end())
        return std::nullopt;
    // Positions are kept, not iterators or pointers, because the write later goes through the
    // mutable job list that modifyJobs hands out.
    Target target{static_cast<std::size_t>(layer - layers.begin()), std::nullopt};
    if (session.componentID) {
        auto component = std::ranges::find_if(
            layer->components, [&](const brisane::MaskComponent& each) { return each.id == *session.componentID; });
        if (component != layer->components.end())
            target.component = static_cast<std::size_t>(component - layer->components.begin());
    }
    return target;
}

template <typename Contribution>
bool replaceContribution(std::optional<std::vector<Contribution>>& list, const Contribution& replacement)
{
    if (!list)
        return false;
    // The matching element is overwritten where it stands, so the order of the contributions does
    // not change.
    auto found = std::ranges::find_if(*list, [&](const Contribution& each) { return each.id == replacement.id; });
    if (found == list->end())
        return false;
    *found = replacement;
    return true;
}

// The guard of every commit: a frame waiting for its film base is refused with the session's
// message and the film-base notice; otherwise the undo step is recorded, merged with nothing.
bool recordCommitStep(WorkspaceModel& model, const brisane::Uuid& frame)
{
    // Call this last before the write, after every other check. A refusal further on would leave
    // an undo step with no edit behind it.
    if (!model.checkNotAwaitingFilmBase({frame})) {
        model.setRangeMaskMessage(std::string(waitingTitle));
        model.setRangeMaskMessageIsError(true);
        model.postFilmBaseAwaitingNotice(waitingTitle, std::string(waitingDetail));
        return false;
    }
    // The date is cleared first so that the step stands alone, and the step is recorded while the
    // recipe still holds its old content.
    model.setLastRecipeEditDate(std::nullopt);
    model.commitEdit({frame});
    return true;
}

}  // namespace

std::optional<brisane::MaskColorRangeContribution> makeRegionColorContribution(
    const brisane::RangeMaskRegionMeasurement& measurement, const brisane::Uuid& id)
{
    // A contribution without samples would have no color to match. The callers turn none into
    // their own message.
    if (measurement.colorSamples.empty())
        return std::nullopt;
    brisane::MaskColorRangeContribution contribution;
    contribution.id = id;
    contribution.sourceGeometry = rectangleOf(measurement.sourceRect);
    // The first eight samples at most are kept: of 12 measured, 8 are stored; of 3, all 3.
    const std::size_t kept = std::min<std::size_t>(measurement.colorSamples.size(), 8);
    contribution.representatives.assign(measurement.colorSamples.begin(), measurement.colorSamples.begin() + kept);
    // A box may have a radius as small as 0, while a point is held to at least 4 in
    // commitRangeMaskPointSample.
    contribution.baseRadius = std::clamp(measurement.suggestedColorTolerance, 0.0, 300.0);
    return contribution;
}


// This decides on which scale a luminance sample is stored. It must agree with the version of the
// component that receives it, or the bounds would be read on the wrong scale.
bool rangeSessionUsesLightness(const WorkspaceModel& model, const Session& session, std::size_t frameIndex)
{
    if (session.kind != brisane::MaskKind::luminanceRange)
        return false;
    if (!session.componentID)
        return true;  // the sample creates a third-version component
    if (frameIndex >= model.jobs().size())
        return false;
    const brisane::NegativeConversionRecipe& recipe = model.jobs()[frameIndex].recipe;
    const std::optional<Target> target = targetOf(recipe, session);
    // When the named component is missing the answer hardly matters, because
    // appendRangeContribution then refuses the sample.
    if (!target || !target->component)
        return false;
    return isVersion3(recipe.maskLayers[target->layer].components[*target->component]);
}

bool commitRangeMaskPointSample(WorkspaceModel& model, const brisane::RangeMaskPatchMeasurement& measurement,
                                const Session& session, std::size_t frameIndex)
{
    const brisane::MaskRangeSourcePoint point{measurement.sourceX, measurement.sourceY};
    if (session.kind == brisane::MaskKind::luminanceRange) {
        // The third version stores normalized lightness; otherwise linear luminance is used,
        // limited to 0 to 1.
        const double centre = rangeSessionUsesLightness(model, session, frameIndex)
            ? brisane::MaskRangeSemanticsV3::normalizedLightness(measurement.linearLuminance)
            : std::clamp(measurement.linearLuminance, 0.0, 1.0);
        brisane::MaskLuminanceRangeContribution contribution;
        contribution.sourceGeometry = point;
        // The range reaches 0.05 to each side and is cut at the ends of the scale: a centre of 0.5
        // gives 0.45 to 0.55, and 0.98 gives 0.93 to 1.
        contribution.baseLower = std::max(centre - 0.05, 0.0);
        contribution.baseUpper = std::min(centre + 0.05, 1.0);
        return appendRangeContribution(model, contribution, session, frameIndex);
    }
    if (session.kind == brisane::MaskKind::colorRange) {
        brisane::MaskColorRangeContribution contribution;
        contribution.sourceGeometry = point;
        brisane::MaskColorSample sample;  // a new identifier
        sample.lightness = measurement.sample.lightness;
        sample.a = measurement.sample.a;
        sample.b = measurement.sample.b;
        // A point has a single representative color, where a box can have up to eight.
        contribution.representatives = {sample};
        // The lower limit keeps a point from matching almost nothing: a suggested tolerance of 1
        // becomes 4. The upper limit turns 350 into 299.
        contribution.baseRadius = std::clamp(measurement.suggestedColorTolerance, 4.0, 299.0);
        return appendRangeContribution(model, contribution, session, frameIndex);
    }
    return false;
}

bool commitRangeMaskRegionSample(WorkspaceModel& model, const brisane::RangeMaskRegionMeasurement& measurement,
                                 const Session& session, std::size_t frameIndex)
{
    if (session.kind == brisane::MaskKind::luminanceRange) {
        const bool lightness = rangeSessionUsesLightness(model, session, frameIndex);
        // Both scales are measured in advance; the component's version only chooses which pair of
        // bounds is stored.
        const brisane::MaskRangeSemantics::LuminanceBounds bounds = lightness
            ? brisane::MaskRangeSemantics::canonicalLuminanceBounds(measurement.dominantLightnessLower,
                                                                    measurement.dominantLightnessUpper)
            : brisane::MaskRangeSemantics::canonicalLuminanceBounds(measurement.luminanceLower, measurement.luminanceUpper);
        brisane::MaskLuminanceRangeContribution contribution;
        contribution.sourceGeometry = rectangleOf(measurement.sourceRect);
        contribution.baseLower = bounds.lower;
        contribution.baseUpper = bounds.upper;
        return appendRangeContribution(model, contribution, session, frameIndex);
    }
    if (session.kind == brisane::MaskKind::colorRange) {
        // A new box needs a new identifier. A moved one passes its old identifier to the same
        // function.
        const std::optional<brisane::MaskColorRangeContribution> contribution =
            makeRegionColorContribution(measurement, brisane::Uuid::random());
        // This returns before appendRangeContribution, so a box without usable color changes no
        // recipe and takes no undo step.
        if (!contribution) {
            model.setRangeMaskMessage(std::string("No usable color there. Try a bigger box."));
            model.setRangeMaskMessageIsError(true);
            return false;
        }
        return appendRangeContribution(model, *contribution, session, frameIndex);
    }
    return false;
}

bool commitMovedRangeMaskRegion(WorkspaceModel& model, const brisane::RangeMaskRegionMeasurement& measurement,
                                const Session& session, const brisane::Uuid& contribution, std::size_t frameIndex)
{
    if (frameIndex >= model.jobs().size())
        return false;
    const std::optional<Target> target = targetOf(model.jobs()[frameIndex].recipe, session);
    // A move needs a component that already exists; nothing is created here.
    if (!target || !target->component)
        return false;
    // The copy is edited and written back whole at the end, so each refusal on the way leaves the
    // recipe as it was.
    brisane::MaskComponent component =
        model.jobs()[frameIndex].recipe.maskLayers[target->layer].components[*target->component];
    // Unlike appending, a move does not migrate an older component; one that does not use
    // contributions is refused.
    if (component.kind != session.kind || !usesContributionRangeSemantics(component.rangeSemanticsVersion))
        return false;
    const brisane::Uuid frame = model.jobs()[frameIndex].id();
    if (component.kind == brisane::MaskKind::luminanceRange) {
        // The contribution may have been removed while the box was being measured. Testing for it
        // before the undo step also means that replaceContribution below will find it, which is
        // why its result is ignored.
        if (!component.luminanceRangeContributions
            || std::ranges::none_of(*component.luminanceRangeContributions,
                                    [&](const auto& each) { return each.id == contribution; }))
            return false;
        if (!recordCommitStep(model, frame))
            return false;
        // The version is read from the component itself, so the new bounds are on the same scale
        // as its other contributions.
        const brisane::MaskRangeSemantics::LuminanceBounds bounds = isVersion3(component)
            ? brisane::MaskRangeSemantics::canonicalLuminanceBounds(measurement.dominantLightnessLower,
                                                                    measurement.dominantLightnessUpper)
            : brisane::MaskRangeSemantics::canonicalLuminanceBounds(measurement.luminanceLower, measurement.luminanceUpper);
        // The contribution is built afresh and only its identifier is carried over, so whatever
        // refers to the box by identifier still finds it after the move.
        brisane::MaskLuminanceRangeContribution moved;
        moved.id = contribution;
        moved.sourceGeometry = rectangleOf(measurement.sourceRect);
        moved.baseLower = bounds.lower;
        moved.baseUpper = bounds.upper;
        replaceContribution(component.luminanceRangeContributions, moved);
    } else {
        if (!component.colorRangeContributions
            || std::ranges::none_of(*component.colorRangeContributions,
                                    [&](const auto& each) { return each.id == contribution; }))
            return false;
        // The color is worked out before the undo step is recorded, so a box without usable color
        // keeps its old place and adds no step.
        const std::optional<brisane::MaskColorRangeContribution> moved =
            makeRegionColorContribution(measurement, contribution);
        if (!moved) {
            model.setRangeMaskMessage(std::string("No usable color there. The box did not move."));
            model.setRangeMaskMessageIsError(true);
            return false;
        }
        if (!recordCommitStep(model, frame))
            return false;
        replaceContribution(component.colorRangeContributions, *moved);
    }
    // The positions in target were found before the undo step was recorded and are still used
    // here, so nothing in between may add, remove or reorder layers or components.
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) {
        jobs[frameIndex].recipe.maskLayers[target->layer].components[*target->component] = std::move(component);
    });
    model.markJobAdjusted(frameIndex);
    return true;
}

bool appendRangeContribution(WorkspaceModel& model, const EditorRangeContribution& contribution,
                             const Session& session, std::size_t frameIndex)
{
    const bool luminance = std::holds_alternative<brisane::MaskLuminanceRangeContribution>(contribution);
    const brisane::MaskKind kind = luminance ? brisane::MaskKind::luminanceRange : brisane::MaskKind::colorRange;
    // The contribution's type and the session's kind must agree; a color sample cannot enter a
    // luminance session.
    if (session.kind != kind || frameIndex >= model.jobs().size())
        return false;
    const brisane::Uuid frame = model.jobs()[frameIndex].id();
    const std::optional<Target> target = targetOf(model.jobs()[frameIndex].recipe, session);

    // A session that names a component only ever appends to that one. If it has gone, the sample
    // is refused and no replacement is created.
    if (session.componentID) {
        if (!target || !target->component)
            return false;
        brisane::MaskComponent component =
            model.jobs()[frameIndex].recipe.maskLayers[target->layer].components[*target->component];
        // Only a third-version luminance component skips the preparation. It acts on the copy, so
        // any migration is written together with the new sample, in the same undo step, or not at
        // all.
        if (!(luminance && isVersion3(component)) && !prepareRangeComponentForEditing(model, component))
            return false;
        if (component.kind != kind)
            return false;
        if (luminance) {
            auto& list = component.luminanceRangeContributions;
            // A component can have no list yet, so one is created before the push.
            if (!list)
                list.emplace();
            list->push_back(std::get<brisane::MaskLuminanceRangeContribution>(contribution));
        } else {
            auto& list = component.colorRangeContributions;
            if (!list)
                list.emplace();
            list->push_back(std::get<brisane::MaskColorRangeContribution>(contribution));
        }
        // All checks have passed by now, so the step recorded here is followed directly by its
        // write.
        if (!recordCommitStep(model, frame))
            return false;
        model.modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            jobs[frameIndex].recipe.maskLayers[target->layer].components[*target->component] = std::move(component);
        });
        model.markJobAdjusted(frameIndex);
        return true;
    }

    // The first sample of the session: the component, and the layer when the session creates one.
    brisane::MaskComponent component(session.kind);
    // The mode chosen for the session holds only when the component joins others; both branches
    // below set it to add for the first component of a layer.
    component.mode = session.pendingMode;
    applyFirstRangeContribution(contribution, component);
    brisane::Uuid layerID;
    if (session.createsLayer) {
        // The first component of a layer has no earlier one to combine with, so it has to add.
        // With subtract, for example, there would be nothing to subtract from.
        component.mode = brisane::MaskCombineMode::add;
        brisane::MaskLayer layer{std::string(brisane::displayName(session.kind))};
        layer.components = {component};
        // The identifier is taken before the layer is moved into the recipe, because the selection
        // and the session need it afterwards.
        layerID = layer.id;
        if (!recordCommitStep(model, frame))
            return false;
        model.modifyJobs([&](WorkspaceModel::FrameList& jobs) { jobs[frameIndex].recipe.maskLayers.push_back(std::move(layer)); });
        // The overlay is switched on only when a layer is created; adding to an existing layer
        // leaves it as the user has it.
        model.setMaskOverlayVisible(true);
    } else {
        // A target exists only when the session names a layer, so this check also covers the
        // dereference of layerID below.
        if (!target)
            return false;
        layerID = *session.layerID;
        // A layer whose components were all removed is treated like a new one, whatever mode was
        // pending.
        if (model.jobs()[frameIndex].recipe.maskLayers[target->layer].components.empty())
            component.mode = brisane::MaskCombineMode::add;
        if (!recordCommitStep(model, frame))
            return false;
        model.modifyJobs([&](WorkspaceModel::FrameList& jobs) {
            // The component is copied, not moved, because its identifier and mode are still read
            // below.
            jobs[frameIndex].recipe.maskLayers[target->layer].components.push_back(component);
        });
    }
    model.setSelectedMaskLayerID(layerID);
    // The session now names what was just created, so the next sample takes the append branch
    // above. Without this, each sample would create another component, or another layer.
    Session editing = session;
    editing.layerID = layerID;
    editing.componentID = component.id;
    // This stores the mode really used, which can differ from the pending one when the component
    // was the first of its layer.
    editing.pendingMode = component.mode;
    editing.createsLayer = false;
    model.setRangeMaskEditing(editing);
    model.markJobAdjusted(frameIndex);
    return true;
}

}  // namespace quessel
