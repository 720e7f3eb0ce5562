#pragma once

#include <memory>

#include "app/platform/Task.h"
#include "app/workspace/persistence/PortQueueCall.h"
#include "app/workspace/ports/WorkspaceStorePort.h"

namespace quessel {

// Removes the workspace file through the store, as a work item of the store's queue: behind any
// save already handed to it, so that save cannot bring the file back. Nothing waits for it. A
// store that had to leave an unreadable file in place refuses, and the file stays.
inline Task<void> removeWorkspaceFile(std::shared_ptr<WorkspaceStorePort> store)
{
    auto clear = [](WorkspaceStorePort& port) { port.clear(); };
    co_await onPortQueue(std::move(store), std::move(clear));
}

}  // namespace quessel
