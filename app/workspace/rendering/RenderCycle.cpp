// The render cycle: the task requestRender starts. It runs passes for the active frame one after
// another until no request is pending, then, after an optional 400 ms debounce, refreshes the
// queue's positive thumbnail from the new preview, or parks that while the user interacts. A
// cycle whose token was replaced, or whose task was cancelled, ends at its next check without
// touching anything. Also the estimate bar of a pass the user stopped interacting with.

#include <chrono>

#include "app/platform/Finished.h"
#include "app/platform/Sleep.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/rendering/InteractionPreview.h"

namespace quessel {

namespace {

constexpr std::chrono::milliseconds debounceDelay(400);
constexpr std::chrono::milliseconds meterRetryDelay(50);

}  // namespace

Task<void> WorkspaceModel::runRenderCycle(brisane::Uuid frame, bool debounce, brisane::Uuid token)
{
    if (state_->renderCycleToken != token || thisTask::isCancelled())
        co_return;
    // Passes started during an interaction render the proxy (RenderPass.cpp). Whether a pass is
    // quiet is decided when it starts: the pass of a request gathered while a proxy pass ran is
    // the full pass once the interaction has ended, so the drag's last value is rendered at full
    // resolution without a proxy pass first. A proxy pass with nothing pending is followed by one
    // full pass once the interaction ended (that pass is quiet, so one that fails is not repeated).
    bool afterInteractionPass = false;
    bool fullFollowUp = false;
    for (;;) {
        // The quit path waits for the running pass; it must not find a new one started.
        if (state_->isSettlingForTermination)
            co_return;
        setRenderInFlight(true);
        const std::optional<brisane::Uuid> brushToken = currentBrushRecompositionToken(frame);
        setRenderPassPublished(false);
        const bool quietAtStart = fullFollowUp || (!isInteractionInProgress() && !mouseButtonIsHeld());
        afterInteractionPass = !quietAtStart;
        fullFollowUp = false;
        const Task<void> pass = tasks_->start(runRenderPass(frame, quietAtStart));
        setRenderPassTask(pass);
        setRenderPassJobID(frame);
        co_await finished(pass, ContinuousInstant::max());

        if (state_->renderCycleToken != token)
            co_return;
        setRenderPassTask(std::nullopt);
        setRenderPassJobID(std::nullopt);
        const bool published = state_->renderPassPublished;
        setRenderInFlight(false);
        if (const std::optional<PendingRenderRequest> pending = state_->pendingRenderRequest) {
            setPendingRenderRequest(std::nullopt);
            frame = pending->jobID;
            debounce = pending->debounce;
            if (state_->renderCycleToken != token || thisTask::isCancelled())
                co_return;
            continue;  // the brush recomposition hears of the last pass only
        }
        if (afterInteractionPass && !isInteractionInProgress() && showsInteractionPreview(*this, frame)) {
            fullFollowUp = true;
            if (thisTask::isCancelled())
                co_return;
            continue;
        }
        brushRecompositionImageFinished(brushToken, published);
        break;
    }
    if (thisTask::isCancelled())
        co_return;
    if (debounce) {
        co_await sleepFor(debounceDelay);  // a newer request cancels this cycle meanwhile
        if (thisTask::isCancelled() || state_->renderCycleToken != token)
            co_return;
    }
    if (isInteractionInProgress())
        setParkedQuietPoint(frame);
    else if (afterInteractionPass && showsInteractionPreview(*this, frame))
        requestRender(false);  // the interaction ended during the debounce: the full pass now
    else
        refreshPositiveThumbnailFromPreview(frame);
}

void WorkspaceModel::refreshPositiveThumbnailFromPreview(const brisane::Uuid& frame)
{
    if (state_->activeJobID != frame || state_->showsAnalysisBoundary || state_->densityInsetDragActive)
        return;
    const std::optional<PublishedRender>& published = state_->lastPublishedRender;
    if (!published || published->jobID != frame)
        return;
    const brisane::NegativeConversionJob* queued = job(frame);
    if (!queued)
        return;
    auto preview = state_->renderedPreviews.find(frame);
    // Only a full-resolution preview known to show the recipe the frame holds now reaches the queue.
    if (queued->recipe == published->recipe && preview != state_->renderedPreviews.end()
        && !isInteractionPreview(preview->second))
        refreshPositiveThumbnail(frame, preview->second);
}

void WorkspaceModel::startRenderMeterIfNeeded(bool retry)
{
    if (state_->renderMeter || !state_->isRendering || state_->conversionProgress || isInteractionInProgress())
        return;
    const std::optional<RenderPassMeterCandidate> candidate = state_->renderPassMeterCandidate;
    const std::optional<double> window = state_->measuredFullRenderSeconds;
    if (!candidate || !window)
        return;
    if (!mouseButtonIsHeld()) {
        // The bar starts when the pass started, not when the interaction ended.
        setRenderMeter(RenderMeter{candidate->startedAt, *window});
        return;
    }
    if (retry)
        (void)tasks_->start(retryRenderMeter(candidate->passID));
}

Task<void> WorkspaceModel::retryRenderMeter(brisane::Uuid passID)
{
    co_await sleepFor(meterRetryDelay);
    const std::optional<RenderPassMeterCandidate>& candidate = state_->renderPassMeterCandidate;
    if (candidate && candidate->passID == passID)
        startRenderMeterIfNeeded(false);
}

}  // namespace quessel
