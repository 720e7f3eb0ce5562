// Recipe stamping and the adjusted mark.

#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

void WorkspaceModel::markJobAdjusted(std::size_t index)
{
    if (index >= state_->jobs.size() || state_->jobs[index].previewState.failure())
        return;  // a failed frame keeps its state and message
    modifyJobs([index](FrameList& jobs) { jobs[index].previewState = brisane::ConversionPreviewState::adjusted(); });
}

}  // namespace quessel
