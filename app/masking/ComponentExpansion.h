#pragma once

// Which component entries of the masking panel are open, without Qt: the component the active
// mask canvas tool works on, the component an action brought into the selected layer, and the
// open entry after a header click or an action. The panel keeps `expandedComponentID` (the one
// entry opened by hand or by an action); the entry of the tool's component is open besides it.

#include <optional>
#include <set>
#include <vector>

#include "Brisane/platform/Uuid.h"

namespace quessel {

// What decides the component of the active canvas tool, read from the model.
struct ActiveToolState {
    bool rangeSessionActive = false;
    // The component the range session samples into; none while its first sample will create it.
    std::optional<brisane::Uuid> rangeSessionComponentID;
    bool semanticSessionActive = false;
    std::optional<brisane::Uuid> brushTargetComponentID;
    bool placementPending = false;
    std::optional<brisane::Uuid> placementLayerID;
    std::optional<brisane::Uuid> placementComponentID;
    std::optional<brisane::Uuid> selectedLayerID;
};

// The range session's component (none without one yet); else none while a people or object
// session is open; else the brush target's component when no linear placement waits; else the
// placement's component when it is on the selected layer.
std::optional<brisane::Uuid> activeToolComponentID(const ActiveToolState& state);
bool isActiveToolComponent(const std::optional<brisane::Uuid>& activeTool, const brisane::Uuid& id);

// The selected layer's last component when it was not among `before`; none otherwise (also
// without a selected layer or components).
std::optional<brisane::Uuid> newComponentID(const std::set<brisane::Uuid>& before,
                                            const std::vector<brisane::Uuid>& selectedLayerComponentIDs);

// `expandedComponentID` after setComponentExpanded: the id when it is the tool's component or
// `expand` is true, else none.
std::optional<brisane::Uuid> expandedAfterSetting(bool expand, const brisane::Uuid& id,
                                                  const std::optional<brisane::Uuid>& activeTool);
// After a header click on an entry that is open (`isExpanded`) or not: the tool's component
// stays open; another entry toggles, and opening it closes the one opened before.
std::optional<brisane::Uuid> expandedAfterHeaderClick(bool isExpanded, const brisane::Uuid& id,
                                                      const std::optional<brisane::Uuid>& activeTool);
// After an action that may create a component or point a tool at one: the new component, else
// the tool's component, else the open entry as it was.
std::optional<brisane::Uuid> expandedAfterAction(const std::optional<brisane::Uuid>& expanded,
                                                 const std::optional<brisane::Uuid>& newComponent,
                                                 const std::optional<brisane::Uuid>& activeTool);
// An entry is shown open when it is the one expanded or the tool's component.
bool isComponentEntryOpen(const brisane::Uuid& id, const std::optional<brisane::Uuid>& expanded,
                          const std::optional<brisane::Uuid>& activeTool);

}  // namespace quessel
