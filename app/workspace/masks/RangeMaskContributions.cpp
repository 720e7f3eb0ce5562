// Editing what a range session sampled: removing one contribution, clearing them all (each its
// own undo step), and the range-slider drag that records one undo step however long it lasts.

#include <algorithm>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/MaskRangeSemanticsV2.h"
#include "Brisane/model/MaskRangeSemanticsV3.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/masks/MaskEditChecks.h"
#include "app/workspace/masks/RangeMaskSession.h"

namespace quessel {

namespace {

// Where a component of a layer of the frame at `index` sits.
struct ComponentPlace {
    // These are plain positions, valid only until jobs, layers or components are added, removed or
    // reordered. Look the place up anew for each edit and do not store it.
    std::size_t index = 0;
    std::size_t layer = 0;
    std::size_t component = 0;
};

// The place of the active frame's component; none when the frame, layer or component is missing.
std::optional<ComponentPlace> activePlaceOf(const WorkspaceModel& model, const brisane::Uuid& layerID,
                                            const brisane::Uuid& componentID)
{
    const std::optional<brisane::Uuid>& active = model.activeJobID();
    const std::optional<std::size_t> index = active ? model.jobIndex(*active) : std::nullopt;
    if (!index)
        return std::nullopt;
    const std::vector<brisane::MaskLayer>& layers = model.jobs()[*index].recipe.maskLayers;
    for (std::size_t l = 0; l < layers.size(); ++l) {
        if (layers[l].id != layerID)
            continue;
        const std::vector<brisane::MaskComponent>& components = layers[l].components;
        for (std::size_t c = 0; c < components.size(); ++c)
            if (components[c].id == componentID)
                return ComponentPlace{*index, l, c};
        // Once the layer is found the search ends: a component of that id in another layer is not
        // accepted.
        return std::nullopt;
    }
    return std::nullopt;
}

const brisane::MaskComponent& componentAt(const WorkspaceModel& model, const ComponentPlace& place)
{
    // Nothing is range-checked, so the place must come from activePlaceOf on the unchanged model.
    // Callers copy the component before they edit it.
    return model.jobs()[place.index].recipe.maskLayers[place.layer].components[place.component];
}

bool isVersion(const brisane::MaskComponent& component, std::string_view version)
{
    // A component without a recorded version matches no version.
    return component.rangeSemanticsVersion && *component.rangeSemanticsVersion == version;
}

template <typename Contributions>
bool removeFrom(Contributions& contributions, const brisane::Uuid& id)
{
    // False covers both an absent list and an id that is not in it, which lets the caller stop
    // before an undo step is taken for no change.
    return contributions && std::erase_if(*contributions, [&](const auto& each) { return each.id == id; }) > 0;
}

// The session works on this component of the active frame.
bool sessionTargets(const WorkspaceModel& model, const brisane::Uuid& layerID, const brisane::Uuid& componentID)
{
    const std::optional<WorkspaceModel::RangeMaskEditingSession>& session = model.rangeMaskEditing();
    // A session that has no layer or component yet matches nothing here.
    return session && session->jobID == model.activeJobID() && session->layerID == layerID
        && session->componentID == componentID;
}

// One undo step for the frame, then the component written in place; false, with nothing
// recorded, for a frame waiting for its film base (its notice shown).
bool commitComponent(WorkspaceModel& model, const ComponentPlace& place, brisane::MaskComponent component)
{
    const brisane::Uuid frame = model.jobs()[place.index].id();
    // The refusal comes before the undo step, so a waiting frame gains no step that would undo
    // nothing.
    if (!model.checkNotAwaitingFilmBase({frame}))
        return false;
    // Clearing the date keeps this step from merging with the previous edit. commitEdit must run
    // before the write below, so that undo returns to the recipe as it was.
    model.setLastRecipeEditDate(std::nullopt);
    model.commitEdit({frame});
    model.modifyJobs([&](WorkspaceModel::FrameList& jobs) {
        jobs[place.index].recipe.maskLayers[place.layer].components[place.component] = std::move(component);
    });
    return true;
}

void showEdit(WorkspaceModel& model, std::size_t index)
{
    model.markJobAdjusted(index);
    model.requestRender(false);
    model.refreshMaskOverlay();
    model.scheduleWorkspaceSave();
}

}  // namespace

void removeRangeContribution(WorkspaceModel& model, const brisane::Uuid& layerID, const brisane::Uuid& componentID,
                             const brisane::Uuid& contributionID)
{
    const std::optional<ComponentPlace> place = activePlaceOf(model, layerID, componentID);
    if (!place)
        return;
    // All work is done on a copy; every early return below leaves the model unchanged.
    brisane::MaskComponent component = componentAt(model, *place);
    const bool luminance = component.kind == brisane::MaskKind::luminanceRange;
    // Luminance components are accepted in the second and third versions, color ones in the second
    // only. Other versions are left alone, not migrated, unlike in clearRangeContributions.
    const bool eligible = luminance ? isVersion(component, brisane::MaskRangeSemanticsV2::version)
                                          || isVersion(component, brisane::MaskRangeSemanticsV3::version)
                                    : component.kind == brisane::MaskKind::colorRange
                                          && isVersion(component, brisane::MaskRangeSemanticsV2::version);
    if (!eligible)
        return;
    const bool removed = luminance ? removeFrom(component.luminanceRangeContributions, contributionID)
                                   : removeFrom(component.colorRangeContributions, contributionID);
    if (!removed)
        return;
    // This has to be read now, because the component is moved away in the commit.
    const bool emptied = rangeContributionsAreEmpty(component);
    if (!commitComponent(model, *place, std::move(component)))
        return;
    // The marker goes only with the last contribution, and only when the session is on this
    // component; otherwise it may belong to something else.
    if (emptied && sessionTargets(model, layerID, componentID))
        model.setRangeMaskMarkerSourcePoint(std::nullopt);
    // A move in progress must not keep pointing at a contribution that is gone.
    if (model.rangeMaskMovingContributionID() == contributionID)
        model.setRangeMaskMovingContributionID(std::nullopt);
    showEdit(model, place->index);
}

void clearRangeContributions(WorkspaceModel& model, const brisane::Uuid& layerID, const brisane::Uuid& componentID)
{
    const std::optional<ComponentPlace> place = activePlaceOf(model, layerID, componentID);
    if (!place)
        return;
    brisane::MaskComponent component = componentAt(model, *place);
    const bool luminance = component.kind == brisane::MaskKind::luminanceRange;
    if (!luminance && component.kind != brisane::MaskKind::colorRange)
        return;
    const bool version3 = luminance && isVersion(component, brisane::MaskRangeSemanticsV3::version);
    // A third-version luminance component is used as it is. Everything else is first prepared for
    // editing, on the copy, and a failed preparation ends the call with nothing changed.
    if (!version3 && !prepareRangeComponentForEditing(model, component))
        return;
    if (rangeContributionsAreEmpty(component))
        return;  // a migration that leaves nothing to clear is not kept
    if (luminance) {
        // The list stays present but empty, which is not the same as having no list.
        component.luminanceRangeContributions.emplace();
        // With no samples left there is nothing measured on the older scale to preserve, so the
        // component can move to the third version. Its expansions and feathers are reset with it;
        // color components keep the version they were prepared to.
        if (!version3) {
            component.rangeSemanticsVersion = std::string(brisane::MaskRangeSemanticsV3::version);
            component.luminanceRangeLowExpansion = 0;
            component.luminanceRangeHighExpansion = 0;
            component.rangeLowFeather = 0.05;
            component.rangeHighFeather = 0.05;
        }
    } else {
        component.colorRangeContributions.emplace();
    }
    if (!commitComponent(model, *place, std::move(component)))
        return;
    // No contribution survives, so the marker and any move in progress are both dropped, without
    // the tests that removal needs.
    if (sessionTargets(model, layerID, componentID)) {
        model.setRangeMaskMarkerSourcePoint(std::nullopt);
        model.setRangeMaskMovingContributionID(std::nullopt);
    }
    showEdit(model, place->index);
}

void beginRangeMaskSliderGesture(WorkspaceModel& model)
{
    const std::optional<brisane::Uuid> active = model.activeJobID();
    if (!active)
        return;
    const std::optional<WorkspaceModel::RangeMaskSliderGestureState>& gesture = model.rangeMaskSliderGesture();
    // A gesture already open on this frame is kept with its state, so a repeated begin does not
    // restart it. One left over from another frame is replaced.
    if (!gesture || gesture->jobID != *active)
        model.setRangeMaskSliderGesture(WorkspaceModel::RangeMaskSliderGestureState{*active, false});
    // This runs even when the gesture is kept, so the drag's edit does not merge with an edit made
    // just before it.
    model.setLastRecipeEditDate(std::nullopt);
}

}  // namespace quessel
