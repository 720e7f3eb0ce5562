#pragma once

// Counts one export's mask preparation in the model's maskExportPreparationCount from the start
// of its detector work until it ends, whichever way it ends: a return, an exception, a cancelled
// export or a task destroyed where it waits. While the count is above zero the invalidations
// leave a shared scene analysis running, so it must come down exactly once.

namespace quessel {

class WorkspaceModel;

class MaskExportPreparationCount {
public:
    explicit MaskExportPreparationCount(WorkspaceModel& model);
    ~MaskExportPreparationCount();
    MaskExportPreparationCount(const MaskExportPreparationCount&) = delete;
    MaskExportPreparationCount& operator=(const MaskExportPreparationCount&) = delete;

private:
    WorkspaceModel& model_;
};

}  // namespace quessel
