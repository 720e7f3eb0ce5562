// The preview's denoise tasks, one per size (the full-resolution image and the proxy): whether a
// run may start, a local update from the cached result for the previous spots or a walk over the
// whole image, the run itself off the main thread, its progress, its result and the failures
// remembered so that the same frame and spots are not tried again; and stopping them all.
//
// A task changes the model's state after its model call only while its size's task property
// still holds its token; the frame and spots are compared only when deciding to start.

#include <exception>
#include <utility>

#include "Brisane/io/CancellationError.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/retouch/DenoisePass.h"
#include "Brisane/retouch/HealCompositor.h"
#include "app/platform/Finished.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/ports/RetouchingPort.h"
#include "app/workspace/rendering/MainThreadProgress.h"
#include "app/workspace/rendering/PreviewDenoiseRun.h"
#include "app/workspace/rendering/PreviewRetouchQueues.h"
#include "app/workspace/rendering/PreviewValueTypes.h"

namespace quessel {

namespace {

using Spots = std::vector<brisane::HealSpot>;

// Positions `index - 1` and `index` of the list hold spots of one model-filled stroke.
bool continuesModelStroke(const Spots& spots, std::size_t index)
{
    return index < spots.size() && brisane::HealCompositor::isMLEngine(spots[index - 1].engine)
           && brisane::HealCompositor::isMLEngine(spots[index].engine) && spots[index - 1].stroke == spots[index].stroke;
}

bool requiresFullPass(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const brisane::DenoisePass::PassError& passError) {
        return passError.errorCase() == brisane::DenoisePass::PassError::Case::localUpdateRequiresFullPass;
    } catch (...) {
        return false;
    }
}

}  // namespace

// Cancels and forgets the three tasks and their progress; the caches and failure keys stay.
void WorkspaceModel::cancelPreviewDenoiseAndSharpen()
{
    if (std::optional<DenoiseTaskRecord> proxy = denoiseProxyTask()) {
        proxy->task.cancel();
        setDenoiseProxyTask(std::nullopt);
    }
    std::optional<brisane::Uuid> stoppedFrame;
    if (std::optional<DenoiseTaskRecord> full = denoiseFullTask()) {
        stoppedFrame = full->jobID;
        full->task.cancel();
        setDenoiseFullTask(std::nullopt);
    }
    setDenoiseFullProgress(std::nullopt);
    setDenoiseLocalizedProgress(std::nullopt);
    if (stoppedFrame)
        rerenderDenoisePreviewFrame(*stoppedFrame);
    if (std::optional<SharpenTaskRecord> sharpen = sharpenFullTask()) {
        sharpen->task.cancel();
        setSharpenFullTask(std::nullopt);
    }
    setSharpenFullProgress(std::nullopt);
}

// The active frame's last preview came from the denoised proxy: render it again.
void WorkspaceModel::rerenderDenoisePreviewFrame(const brisane::Uuid& frame)
{
    if (activeJobID() == frame && denoisePreviewFrameJobIDs().contains(frame))
        requestRender(false);
}

// Later spots of a model-filled stroke read the earlier ones' results, so a change inside such a
// stroke reaches back to its first spot; for donor-copy spots only the changed tail counts.
WorkspaceModel::HealSpotTails WorkspaceModel::changedHealSpots(const Spots& from, const Spots& to)
{
    if (from == to)
        return {};
    std::size_t first = 0;
    while (first < from.size() && first < to.size() && from[first] == to[first])
        ++first;
    while (first > 0 && (continuesModelStroke(from, first) || continuesModelStroke(to, first)))
        --first;
    return {Spots(from.begin() + std::ptrdiff_t(first), from.end()), Spots(to.begin() + std::ptrdiff_t(first), to.end())};
}

std::optional<WorkspaceModel::DenoiseLocalUpdateCandidate> WorkspaceModel::cachedDenoiseForLocalUpdate(
    const brisane::Uuid& frame, const Spots& spots, const brisane::Image& source, bool full) const
{
    const std::optional<SpotsImageCache>& cache = full ? state_->denoisedFullCache : state_->denoisedProxyCache;
    if (!cache || cache->jobID != frame || !state_->healCompositor)
        return std::nullopt;
    if (cache->image.width() != source.width() || cache->image.height() != source.height())
        return std::nullopt;
    const auto [oldTail, newTail] = changedHealSpots(cache->spots, spots);
    if (oldTail.empty() && newTail.empty())
        return std::nullopt;
    const brisane::HealCompositor& compositor = *state_->healCompositor;
    std::vector<brisane::Rect> dirty = compositor.conservativeDirtyRegions(oldTail, source.width(), source.height());
    for (const brisane::Rect& rect : compositor.conservativeDirtyRegions(newTail, source.width(), source.height()))
        dirty.push_back(rect);
    if (dirty.empty())
        return std::nullopt;
    return DenoiseLocalUpdateCandidate{cache->image, std::move(dirty)};
}

bool WorkspaceModel::startPreviewDenoise(const brisane::Uuid& frame, const Spots& spots, const brisane::Image& source,
                                         bool full)
{
    if (state_->isSettlingForTermination)
        return false;
    std::optional<DenoiseLocalUpdateCandidate> candidate = cachedDenoiseForLocalUpdate(frame, spots, source, full);
    const DenoiseLocalFailureKey key{frame, spots};
    if (candidate) {
        if ((full ? state_->denoiseFullLocalFailure : state_->denoiseProxyLocalFailure) == key)
            return false;
    } else if (full && state_->denoiseFullWalkFailure == key) {
        return false;
    }
    if (state_->activeTool == Tool::detail)
        return false;
    // While heal spots are painted only local updates run.
    if (state_->activeTool == Tool::brush && !candidate)
        return false;
    const brisane::NegativeConversionJob* queued = job(frame);
    if (!queued || !(queued->recipe.denoiseAmount > 0) || queued->recipe.spots != spots)
        return false;
    if (!state_->denoisePass)
        return false;
    const std::optional<DenoiseTaskRecord>& running = full ? state_->denoiseFullTask : state_->denoiseProxyTask;
    if (running && running->jobID == frame && running->spots == spots)
        return true;
    if (running)
        running->task.cancel();

    auto run = std::make_shared<PreviewDenoiseRun>();
    run->full = full;
    run->jobID = frame;
    run->spots = spots;
    run->source = source;
    run->candidate = std::move(candidate);
    run->pass = state_->denoisePass;
    if (full) {
        setDenoiseFullProgress(std::nullopt);
        setDenoiseLocalizedProgress(std::nullopt);
        if (state_->denoiseProxyTask)
            run->proxyTask = state_->denoiseProxyTask->task;
    }
    run->token = brisane::Uuid::random();
    run->brushAtStart = state_->activeTool == Tool::brush;
    Task<void> task = tasks_->start(runPreviewDenoise(run));
    DenoiseTaskRecord record{frame, spots, run->token, std::move(task)};
    if (full)
        setDenoiseFullTask(std::move(record));
    else
        setDenoiseProxyTask(std::move(record));
    return true;
}

void WorkspaceModel::publishPreviewDenoiseProgress(const brisane::Uuid& token, bool localUpdate, double fraction)
{
    if (!state_->denoiseFullTask || state_->denoiseFullTask->token != token)
        return;
    if (localUpdate)
        setDenoiseLocalizedProgress(fraction);
    else
        setDenoiseFullProgress(fraction);
}

Task<void> WorkspaceModel::runPreviewDenoise(std::shared_ptr<const PreviewDenoiseRun> run)
{
    if (run->full) {
        // The proxy result comes first: both runs share the pass.
        if (run->proxyTask)
            co_await finished(*run->proxyTask, ContinuousInstant::max());
        if (thisTask::isCancelled())
            co_return;
        if (run->isLocalUpdate())
            setDenoiseLocalizedProgress(0.0);
        else
            setDenoiseFullProgress(0.0);
    }
    std::shared_ptr<RetouchingPort> retouching = environment_->retouching;
    const PreviewRetouchLane lane = run->full ? PreviewRetouchLane::denoiseFull : PreviewRetouchLane::denoiseProxy;
    MainThreadProgress progress(environment_->runtime->scheduler(),
                                [this, token = run->token, local = run->isLocalUpdate()](double fraction) {
                                    publishPreviewDenoiseProgress(token, local, fraction);
                                });
    // The proxy runs without progress reports.
    RetouchingPort::ProgressHandler report = run->full ? progress.handler() : RetouchingPort::ProgressHandler();
    PreviewDenoiseOutcome outcome;
    try {
        if (run->isLocalUpdate()) {
            auto update = [retouching, run, report](const brisane::CancellationToken& token) {
                return retouching
                    ->updatedDenoisedImage(*run->pass, run->source, run->candidate->previousDenoised,
                                           run->candidate->dirtyRects, !run->brushAtStart, report, token)
                    .image;
            };
            outcome.image = co_await onRetouchQueue(lane, std::move(update));
        } else {
            auto walk = [retouching, run, report](const brisane::CancellationToken& token) {
                return retouching->processedImage(*run->pass, run->source, report, token);
            };
            outcome.image = co_await onRetouchQueue(lane, std::move(walk));
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    outcome.cancelled = thisTask::isCancelled();
    completePreviewDenoise(*run, outcome);
}

void WorkspaceModel::completePreviewDenoise(const PreviewDenoiseRun& run, const PreviewDenoiseOutcome& outcome)
{
    const std::optional<DenoiseTaskRecord>& record = run.full ? state_->denoiseFullTask : state_->denoiseProxyTask;
    if (!record || record->token != run.token)
        return;  // superseded or stopped: nothing at all
    const DenoiseLocalFailureKey key = run.key();
    bool retry = false;
    if (!outcome.cancelled && outcome.image) {
        const brisane::NegativeConversionJob* queued = job(run.jobID);
        if (queued && queued->recipe.spots == run.spots) {
            SpotsImageCache stored{run.jobID, run.spots, *outcome.image};
            if (run.full) {
                setDenoisedFullCache(std::move(stored));
                setDenoiseFullLocalFailure(std::nullopt);
                setDenoiseFullWalkFailure(std::nullopt);
            } else {
                setDenoisedProxyCache(std::move(stored));
                setDenoiseProxyLocalFailure(std::nullopt);
            }
        }
    } else if (!outcome.cancelled && outcome.error) {
        if (!run.isLocalUpdate()) {
            if (run.full)
                setDenoiseFullWalkFailure(key);  // a failed proxy walk is tried again by the next pass
        } else if (run.brushAtStart && requiresFullPass(outcome.error)) {
            // The walk waits for the heal tool to be left; once it is, the next pass may start it.
            retry = state_->activeTool != Tool::brush;
        } else if (run.full) {
            setDenoiseFullLocalFailure(key);
        } else {
            setDenoiseProxyLocalFailure(key);
        }
    }

    if (run.full) {
        setDenoiseFullTask(std::nullopt);
        setDenoiseFullProgress(std::nullopt);
        setDenoiseLocalizedProgress(std::nullopt);
    } else {
        setDenoiseProxyTask(std::nullopt);
    }
    const std::optional<SpotsImageCache>& cache = run.full ? state_->denoisedFullCache : state_->denoisedProxyCache;
    const std::optional<DenoiseLocalFailureKey>& localFailure =
        run.full ? state_->denoiseFullLocalFailure : state_->denoiseProxyLocalFailure;
    const bool resultCached = cache && cache->jobID == run.jobID && cache->spots == run.spots;
    if (state_->activeJobID == run.jobID && (resultCached || localFailure == key || retry))
        requestRender(false);
    else if (run.full)
        rerenderDenoisePreviewFrame(run.jobID);
}

}  // namespace quessel
