// The preview's full-resolution sharpen task: one model run per input key, registered with its
// key so that a finishing or superseded task, and each of its progress reports, touches the
// registration and the progress only while they are still its own. The render pass starts it
// and never waits for it; the finished task asks for a render that blends the cached output.
//
// A run that fails for a key is remembered (sharpenFullFailure) and not started again for that
// key: without it, a failure that repeats (buffers that cannot be made) restarted the same
// full-resolution run from every render its own end asked for. The key is cleared by a sharpen
// success, by the invalidation of the frame's sharpen state and by the tool changes that clear
// the denoise failure keys.

#include <utility>

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/retouch/DenoisePass.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/ports/RetouchingPort.h"
#include "app/workspace/rendering/MainThreadProgress.h"
#include "app/workspace/rendering/PreviewRetouchQueues.h"
#include "app/workspace/rendering/PreviewValueTypes.h"

namespace quessel {

void WorkspaceModel::startSharpenFullTask(const SharpenInputKey& key, const brisane::Image& source,
                                          const brisane::NegativeAutoAnalysis& analysis)
{
    if (state_->isSettlingForTermination || !state_->sharpenPass)
        return;
    // The loupe sharpens its own tile, and painting heal spots would restart the run per stroke.
    if (state_->activeTool == Tool::detail || state_->activeTool == Tool::brush)
        return;
    if (state_->sharpenFullFailure == key)
        return;
    if (state_->sharpenFullTask && state_->sharpenFullTask->key == key)
        return;
    if (state_->sharpenFullTask)
        state_->sharpenFullTask->task.cancel();
    Task<void> task = tasks_->start(runSharpenFull(key, source, analysis, state_->sharpenPass));
    setSharpenFullTask(SharpenTaskRecord{key, std::move(task)});
}

void WorkspaceModel::publishSharpenFullProgress(const SharpenInputKey& key, double fraction)
{
    if (state_->sharpenFullTask && state_->sharpenFullTask->key == key)
        setSharpenFullProgress(fraction);
}

Task<void> WorkspaceModel::runSharpenFull(SharpenInputKey key, brisane::Image source,
                                          brisane::NegativeAutoAnalysis analysis,
                                          std::shared_ptr<brisane::DenoisePass> pass)
{
    if (thisTask::isCancelled())
        co_return;
    setSharpenFullProgress(0.0);
    std::shared_ptr<RetouchingPort> retouching = environment_->retouching;
    const PreviewRetouchLane lane = PreviewRetouchLane::sharpen;
    MainThreadProgress progress(environment_->runtime->scheduler(),
                                [this, key](double fraction) { publishSharpenFullProgress(key, fraction); });
    bool succeeded = false;
    try {
        auto toPositive = [retouching, source, analysis, filmType = key.filmType](const brisane::CancellationToken& token) {
            return retouching->sharpenAutoPositive(source, analysis, filmType, token);
        };
        brisane::Image positive = co_await onRetouchQueue(lane, std::move(toPositive));
        // The positive is only the model's input (a composite maps the negative again inside its
        // one call): the call takes it over and the queue's worker drops it before the task
        // resumes, so it is gone once the output exists.
        auto sharpen = [retouching, pass, positive = std::move(positive), report = progress.handler()](
                           const brisane::CancellationToken& token) mutable {
            return retouching->processedImage(*pass, std::exchange(positive, {}), report, token);
        };
        brisane::Image output = co_await onRetouchQueue(lane, std::move(sharpen));
        setSharpenedFullCache(SharpenedImageCache{key, std::move(output)});
        succeeded = true;
    } catch (...) {
        // Not reported: the preview stays unsharpened.
    }
    // Every way of stopping a run either drops its registration or replaces it, so a cancelled
    // run is never the registered one, even when its successor has the same key.
    const bool current = state_->sharpenFullTask && state_->sharpenFullTask->key == key && !thisTask::isCancelled();
    if (succeeded)
        setSharpenFullFailure(std::nullopt);
    else if (current)
        setSharpenFullFailure(key);
    if (current) {
        setSharpenFullTask(std::nullopt);
        setSharpenFullProgress(std::nullopt);
    }
    const bool frameResultCached = state_->sharpenedFullCache && state_->sharpenedFullCache->key.jobID == key.jobID;
    if (frameResultCached && state_->activeJobID == key.jobID)
        requestRender(false);
}

}  // namespace quessel
