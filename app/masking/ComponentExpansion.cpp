/*
 * Works out which entries are open from ids alone and keeps no state of its own.
 * activeToolComponentID picks the tool's component, and the functions that settle the expanded
 * entry take that result as an argument. The caller has to store what they return.
 */
#include "app/masking/ComponentExpansion.h"

namespace quessel {

using brisane::Uuid;

std::optional<Uuid> activeToolComponentID(const ActiveToolState& state)
{
    // The order of these tests is the priority: a range session without a component ends the
    // search here, even if a brush target is set.
    if (state.rangeSessionActive)
        return state.rangeSessionComponentID;
    if (state.semanticSessionActive)
        return std::nullopt;
    if (!state.placementPending)
        return state.brushTargetComponentID;
    // The first test matters because two empty optionals compare equal, which would let a
    // placement without a layer match a missing selection.
    if (state.placementLayerID && state.placementLayerID == state.selectedLayerID)
        return state.placementComponentID;
    return std::nullopt;
}

bool isActiveToolComponent(const std::optional<Uuid>& activeTool, const Uuid& id)
{
    return activeTool && *activeTool == id;
}

std::optional<Uuid> newComponentID(const std::set<Uuid>& before, const std::vector<Uuid>& selectedLayerComponentIDs)
{
    // Only the last id is examined: with A known before, [A, B] gives B but [B, A] gives none. The
    // empty test must come first, as back() needs an element.
    if (selectedLayerComponentIDs.empty() || before.contains(selectedLayerComponentIDs.back()))
        return std::nullopt;
    return selectedLayerComponentIDs.back();
}

std::optional<Uuid> expandedAfterSetting(bool expand, const Uuid& id, const std::optional<Uuid>& activeTool)
{
    if (expand || isActiveToolComponent(activeTool, id))
        return id;
    return std::nullopt;
}

std::optional<Uuid> expandedAfterHeaderClick(bool isExpanded, const Uuid& id, const std::optional<Uuid>& activeTool)
{
    // Clicking the open entry of the tool's component passes expand as false, yet the id still
    // comes back.
    return expandedAfterSetting(!isExpanded, id, activeTool);
}

std::optional<Uuid> expandedAfterAction(const std::optional<Uuid>& expanded, const std::optional<Uuid>& newComponent,
                                        const std::optional<Uuid>& activeTool)
{
    if (newComponent)
        return newComponent;
    if (activeTool)
        return activeTool;
    return expanded;
}

bool isComponentEntryOpen(const Uuid& id, const std::optional<Uuid>& expanded, const std::optional<Uuid>& activeTool)
{
    return (expanded && *expanded == id) || isActiveToolComponent(activeTool, id);
}

}  // namespace quessel
