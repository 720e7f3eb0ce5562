// The model's side of quitting: whether exports run, whether quitting discards changes a
// read-only session cannot save (and the sentence that says so), settling every background task
// within one bound, and undoing the settle when the quit is abandoned. The shell's ordered
// shutdown calls these in turn; the immediate save is flushWorkspaceSave.

#include <chrono>
#include <utility>
#include <vector>

#include "app/platform/Finished.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/SliderRowValueBoxEdits.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

namespace {

using namespace std::chrono_literals;

// How long the quit waits for the model's background work, all waits together.
constexpr auto settleBound = 4s;

}  // namespace

bool WorkspaceModel::isExportInProgress() const
{
    if (state_->activeExportOperationCount > 0)
        return true;
    for (const brisane::NegativeConversionJob& job : state_->jobs)
        if (job.exportState.get<brisane::ConversionExportState::Exporting>())
            return true;
    return false;
}

bool WorkspaceModel::hasUnsavableSessionChanges() const
{
    if (!state_->workspaceSavedByNewerVersion && !state_->workspaceSavingDisabled)
        return false;
    if (state_->workspaceRestorePhase != WorkspaceRestorePhase::completed)
        return false;
    if (sliderRow::valueBoxEditCount() >= 1)
        return true;  // what is being typed is not in any recipe yet
    if (!state_->unsavableSessionRestoredEntries)
        return true;
    return readOnlyWorkspaceEntries() != *state_->unsavableSessionRestoredEntries;
}

std::optional<std::string> WorkspaceModel::unsavableSessionMessage() const
{
    if (state_->workspaceSavedByNewerVersion)
        return "This workspace was saved by a newer version of Quessel, so this session's changes can't be saved. "
               "Quitting discards them.";
    if (state_->workspaceSavingDisabled)
        return "This session's changes can't be saved, because the saved workspace could not be read. Quitting "
               "discards them.";
    return std::nullopt;
}

Task<bool> WorkspaceModel::settleForTermination()
{
    setIsSettlingForTermination(true);

    // Gathered before anything is cancelled: some cancellations forget their task.
    std::vector<Task<void>> waits;
    auto gather = [&waits](const OptionalTask& task) {
        if (task)
            waits.push_back(*task);
    };
    gather(state_->renderPassTask);
    if (state_->denoiseProxyTask)
        waits.push_back(state_->denoiseProxyTask->task);
    if (state_->denoiseFullTask)
        waits.push_back(state_->denoiseFullTask->task);
    if (state_->sharpenFullTask)
        waits.push_back(state_->sharpenFullTask->task);
    gather(state_->loupeRenderTask);
    if (state_->segmentationTask)
        waits.push_back(state_->segmentationTask->task);
    gather(state_->semanticAnalysisTask);
    gather(state_->personRegionAnalysisTask);
    gather(state_->maskOverlayTask);
    for (const auto& [frame, task] : state_->positiveThumbnailTasks)
        waits.push_back(task);
    gather(state_->queueThumbnailDrainTask);
    gather(state_->prewarmTask);
    std::optional<Task<SceneAnalysisResult>> sceneAnalysis;
    if (state_->sceneAnalysisTask)
        sceneAnalysis = state_->sceneAnalysisTask->task;
    // Awaited only: the loads finish what they started whatever happens, and the render cycle
    // starts no further pass while settling.
    gather(state_->renderTask);
    gather(state_->healModelLoadTask);
    gather(state_->denoiseModelLoadTask);
    gather(state_->sharpenModelLoadTask);

    if (state_->renderPassTask)
        state_->renderPassTask->cancel();
    cancelPreviewDenoiseAndSharpen();
    if (state_->loupeRenderTask) {
        state_->loupeRenderTask->cancel();
        setLoupeRenderTask(std::nullopt);
    }
    if (state_->segmentationTask) {
        state_->segmentationTask->task.cancel();
        setSegmentationTask(std::nullopt);
        setSegmentationRunning(false);
    }
    if (state_->semanticAnalysisTask)
        state_->semanticAnalysisTask->cancel();
    if (state_->personRegionAnalysisTask)
        state_->personRegionAnalysisTask->cancel();
    if (state_->sceneAnalysisTask) {
        state_->sceneAnalysisTask->task.cancel();
        setSceneAnalysisTask(std::nullopt);
    }
    cancelMaskOverlay();
    if (!state_->positiveThumbnailTasks.empty()) {
        for (auto& [frame, task] : state_->positiveThumbnailTasks)
            task.cancel();
        setPositiveThumbnailTasks({});
    }
    if (state_->queueThumbnailDrainTask) {
        state_->queueThumbnailDrainTask->cancel();
        setQueueThumbnailDrainTask(std::nullopt);
    }
    if (state_->prewarmTask) {
        state_->prewarmTask->cancel();
        setPrewarmTask(std::nullopt);
    }

    // One deadline for every wait: once it has passed, each later wait answers at once.
    const ContinuousInstant deadline = environment_->runtime->scheduler().now() + settleBound;
    bool settled = true;
    for (const Task<void>& task : waits)
        settled = co_await finished(task, deadline) && settled;
    if (sceneAnalysis)
        settled = co_await finished(*sceneAnalysis, deadline) && settled;
    settled = co_await waitForAnalysesToDrain(deadline) && settled;
    co_return settled;
}

void WorkspaceModel::resumeAfterCancelledTermination()
{
    if (!state_->isSettlingForTermination)
        return;
    setIsSettlingForTermination(false);
    if (state_->activeJobID)
        requestRender(false);
    FrameIDList frames;
    frames.reserve(state_->jobs.size());
    for (const brisane::NegativeConversionJob& job : state_->jobs)
        frames.push_back(job.id());
    for (const brisane::Uuid& frame : frames)
        refreshPositiveThumbnail(frame, brisane::Image());
    restartLoupeRender();
    if (state_->selectedMaskLayerID)
        refreshMaskOverlay();
}

}  // namespace quessel
