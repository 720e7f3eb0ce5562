// The inspector's tool buttons: a button turns its tool on, or off when it is the active one.
// Turning a tool on is refused while the active frame waits for a film base; turning the
// current tool off never is.

#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

void WorkspaceModel::toggleTool(Tool tool)
{
    const bool turningOn = state_->activeTool != tool;
    if (turningOn && state_->activeJobID && !checkNotAwaitingFilmBase({*state_->activeJobID}))
        return;
    setActiveTool(turningOn ? std::optional<Tool>(tool) : std::nullopt);
}

}  // namespace quessel
