#pragma once

#include <vector>

#include "app/workspace/persistence/WorkspaceStateStore.h"

namespace quessel {

// What the model needs of the workspace file's store (WorkspaceStateStore): load, save and
// clear, one at a time in call order. Calls block their background caller and never throw;
// called from a work item of `queue()` they run at once, so the model awaits them there
// (`co_await onQueue(store.queue(), …)`) and its saves reach the file in the order it made them.
class WorkspaceStorePort {
public:
    virtual ~WorkspaceStorePort() = default;

    virtual WorkspaceStateStore::LoadOutcome load() = 0;
    // True when the file was written.
    virtual bool save(const WorkspaceStateStore::State& state,
                      const std::vector<WorkspaceStateStore::UnreadableJob>& carrying) = 0;
    virtual void clear() = 0;
    virtual brisane::SerialQueue& queue() = 0;
};

}  // namespace quessel
