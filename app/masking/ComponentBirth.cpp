/*
 * Finds the mask component whose entry should open by comparing component ids from before and
 * after a change. The watcher compares signatures from one call to the next, while
 * openNewComponentAround brackets a single action and can also fall back on the active tool's
 * component. The caller owns the suppressNext flag, which the watcher passes on and the next birth
 * uses up.
 */
#include "app/masking/ComponentBirth.h"

#include <algorithm>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/masking/MaskEditModelReads.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/masks/PersonAndObjectChoices.h"

namespace quessel {

using brisane::Uuid;

namespace {

// Keeps the layer's order, which the search for the last born component relies on; no layer gives
// an empty list.
std::vector<Uuid> componentIDsOf(const brisane::MaskLayer* layer)
{
    std::vector<Uuid> ids;
    if (layer)
        for (const brisane::MaskComponent& component : layer->components)
            ids.push_back(component.id);
    return ids;
}

}  // namespace

std::set<Uuid> allComponentIDs(const WorkspaceModel& model)
{
    std::set<Uuid> ids;
    if (const brisane::NegativeConversionJob* active = model.activeJob())
        for (const brisane::MaskLayer& layer : active->recipe.maskLayers)
            for (const brisane::MaskComponent& component : layer.components)
                ids.insert(component.id);
    return ids;
}

ComponentBirthSignature componentBirthSignature(const WorkspaceModel& model)
{
    return {model.activeJobID(), allComponentIDs(model), model.selectedMaskLayerID(),
            componentIDsOf(selectedMaskLayer(model))};
}

std::optional<Uuid> bornComponentToOpen(const ComponentBirthSignature& before, const ComponentBirthSignature& after,
                                        bool& suppressNext)
{
    // Another frame has its own ids, which would all look newly born. suppressNext is left set
    // here.
    if (before.jobID != after.jobID)
        return std::nullopt;
    std::set<Uuid> born;
    // Both inputs must be sorted, which std::set ensures. Ids that were removed do not show up:
    // from {A, B} to {B, C} only C is born.
    std::ranges::set_difference(after.allComponentIDs, before.allComponentIDs, std::inserter(born, born.end()));
    if (born.empty())
        return std::nullopt;
    // Reached only after a birth, in whichever layer, so a deletion or a change of selection does
    // not use up the flag.
    if (suppressNext) {
        suppressNext = false;
        return std::nullopt;
    }
    // Searched from the end: if C and D were both born in a layer ordered A, C, D, D is the one to
    // open.
    for (auto id = after.selectedLayerComponentIDs.rbegin(); id != after.selectedLayerComponentIDs.rend(); ++id)
        if (born.contains(*id))
            return *id;
    return std::nullopt;
}

std::optional<Uuid> ComponentBirthWatcher::observe(const ComponentBirthSignature& now, bool& suppressNext)
{
    if (!last_ || *last_ == now) {
        last_ = now;
        return std::nullopt;
    }
    // The new state is stored before the choice is made, so a birth is judged once, even if it was
    // suppressed.
    const ComponentBirthSignature before = std::exchange(*last_, now);
    return bornComponentToOpen(before, now, suppressNext);
}

std::optional<Uuid> componentToOpen(const std::set<Uuid>& before, const std::vector<Uuid>& selectedLayerComponentIDs,
                                    const std::optional<Uuid>& activeToolComponent)
{
    return expandedAfterAction(std::nullopt, newComponentID(before, selectedLayerComponentIDs), activeToolComponent);
}

ActiveToolState activeToolState(const WorkspaceModel& model)
{
    ActiveToolState state;
    state.rangeSessionActive = model.rangeMaskSessionActive();
    if (const auto& session = model.rangeMaskEditing())
        state.rangeSessionComponentID = session->componentID;
    state.semanticSessionActive = semanticMaskSessionActive(model);
    if (const std::optional<WorkspaceModel::BrushTarget> target = model.activeBrushTarget())
        state.brushTargetComponentID = target->componentID;
    if (const auto& placement = model.pendingLinearPlacement()) {
        state.placementPending = true;
        state.placementLayerID = placement->layerID;
        state.placementComponentID = placement->componentID;
    }
    state.selectedLayerID = model.selectedMaskLayerID();
    return state;
}

std::optional<Uuid> activeToolComponentID(const WorkspaceModel& model)
{
    return activeToolComponentID(activeToolState(model));
}

std::optional<Uuid> openNewComponentAround(WorkspaceModel& model, const std::function<void()>& action)
{
    const std::set<Uuid> before = allComponentIDs(model);
    action();
    // The model is read again once the action returns, so a component the action adds later is not
    // seen here.
    return componentToOpen(before, componentIDsOf(selectedMaskLayer(model)), activeToolComponentID(model));
}

}  // namespace quessel
