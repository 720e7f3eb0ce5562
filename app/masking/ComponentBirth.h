#pragma once

// Which component entry of the masking panel opens by itself: a component born in the selected
// layer (watched over the model's changes), and the bracket around an action that may create
// one (the add menu, a row's brush button, the combine items, the people panel's confirm).

#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "Brisane/platform/Uuid.h"
#include "app/masking/ComponentExpansion.h"

namespace quessel {

class WorkspaceModel;

// What the watcher compares between two states of the model.
struct ComponentBirthSignature {
    std::optional<brisane::Uuid> jobID;
    std::set<brisane::Uuid> allComponentIDs;
    std::optional<brisane::Uuid> selectedLayerID;
    std::vector<brisane::Uuid> selectedLayerComponentIDs;  // in the layer's order
    friend bool operator==(const ComponentBirthSignature&, const ComponentBirthSignature&) = default;
};

ComponentBirthSignature componentBirthSignature(const WorkspaceModel& model);
// Every component id of every layer of the active frame.
std::set<brisane::Uuid> allComponentIDs(const WorkspaceModel& model);

// The component to open after the signature changed from `before` to `after`: none on a frame
// switch or when no component was born; none, once, when `suppressNext` is set (it is cleared
// then); otherwise the last component of the selected layer that was born, if any.
std::optional<brisane::Uuid> bornComponentToOpen(const ComponentBirthSignature& before,
                                                 const ComponentBirthSignature& after, bool& suppressNext);

// Follows the signature over the model's changes; the first value only sets the start.
class ComponentBirthWatcher {
public:
    std::optional<brisane::Uuid> observe(const ComponentBirthSignature& now, bool& suppressNext);

private:
    std::optional<ComponentBirthSignature> last_;
};

// The bracket's choice: the selected layer's last component when it was not there before, else
// the component the active canvas tool works on, else none (leave the open entry as it is).
std::optional<brisane::Uuid> componentToOpen(const std::set<brisane::Uuid>& before,
                                             const std::vector<brisane::Uuid>& selectedLayerComponentIDs,
                                             const std::optional<brisane::Uuid>& activeToolComponent);
// What decides the active canvas tool's component, as the model has it now.
ActiveToolState activeToolState(const WorkspaceModel& model);
// The component the range session, a people or object session, the brush or a pending linear
// placement on the selected layer works on (ComponentExpansion.h has the rule).
std::optional<brisane::Uuid> activeToolComponentID(const WorkspaceModel& model);
// Runs `action` inside the bracket: the ids are taken before, the choice made after.
std::optional<brisane::Uuid> openNewComponentAround(WorkspaceModel& model, const std::function<void()>& action);

}  // namespace quessel
