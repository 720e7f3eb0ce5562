#pragma once

#include <functional>
#include <memory>

namespace quessel {

class WorkspaceModel;

// The root of the main window: whether this process claimed the single copy, and the one
// WorkspaceModel, made by the factory the first time it is asked for, and only when the single
// copy was claimed. The model then lives as long as this object (until the process ends).
class RootState {
public:
    using ModelFactory = std::function<std::unique_ptr<WorkspaceModel>()>;

    RootState(bool claimedSingleCopy, ModelFactory makeModel);
    ~RootState();

    bool claimedSingleCopy() const { return claimedSingleCopy_; }
    // The model; none for a copy that did not claim the workspace.
    std::shared_ptr<WorkspaceModel> model();

private:
    bool claimedSingleCopy_;
    ModelFactory makeModel_;
    std::shared_ptr<WorkspaceModel> model_;
};

}  // namespace quessel
