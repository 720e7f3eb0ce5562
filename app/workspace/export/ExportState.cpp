// The export state of a frame: every change goes through setExportState, which also keeps the
// failures a waiting quit reads and follows a frame that left the queue into the undo step
// that can bring it back.

#include <algorithm>
#include <variant>

#include "Brisane/model/ConversionExportState.h"
#include "Brisane/model/ExportStage.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

void WorkspaceModel::setExportState(const brisane::Uuid& frame, brisane::ConversionExportState state)
{
    if (const std::optional<std::size_t> index = jobIndex(frame)) {
        const std::string displayName = state_->jobs[*index].displayName;
        const bool exported = state.is<brisane::ConversionExportState::Exported>();
        const auto* failed = state.get<brisane::ConversionExportState::Failed>();
        std::optional<std::string> failureLine;
        if (failed)
            failureLine = displayName + ": " + failed->message;
        modifyJobs([&](FrameList& jobs) { jobs[*index].exportState = std::move(state); });
        if (failureLine && state_->deferredTerminationRequested
            && std::ranges::find(state_->deferredTerminationFailures, *failureLine)
                   == state_->deferredTerminationFailures.end())
            modifyDeferredTerminationFailures([&](std::vector<std::string>& failures) { failures.push_back(*failureLine); });
        if (exported)
            scheduleWorkspaceSave();  // the written paths persist
        return;
    }
    // The frame left the queue while it exported: its state goes with it into the newest
    // removal that undo can reverse, so that undoing shows what the export reached.
    for (std::size_t step = state_->undoStack.size(); step-- > 0;) {
        auto* removal = std::get_if<UndoStep::RestoreRemovedRows>(&state_->undoStack[step].value);
        if (!removal)
            continue;
        auto row = std::ranges::find_if(removal->snapshot.rows,
                                        [&](const RemovedQueueRow& removed) { return removed.job.id() == frame; });
        if (row == removal->snapshot.rows.end())
            continue;
        const std::size_t rowIndex = static_cast<std::size_t>(row - removal->snapshot.rows.begin());
        modifyUndoStack([&](UndoSteps& steps) {
            std::get<UndoStep::RestoreRemovedRows>(steps[step].value).snapshot.rows[rowIndex].job.exportState =
                std::move(state);
        });
        return;
    }
}

void WorkspaceModel::publishExportProgress(brisane::ExportStage stage, double progress, const brisane::Uuid& frame)
{
    setExportState(frame, brisane::ConversionExportState::exporting(stage, progress));
}

}  // namespace quessel
