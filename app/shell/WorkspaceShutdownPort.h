#pragma once

#include <memory>

#include "app/shell/ShutdownModelPort.h"

namespace quessel {

class WorkspaceModel;

// The ordered quit's view of the workspace model itself; holds the model while the quit runs.
std::shared_ptr<ShutdownModelPort> makeWorkspaceShutdownPort(std::shared_ptr<WorkspaceModel> model);

}  // namespace quessel
