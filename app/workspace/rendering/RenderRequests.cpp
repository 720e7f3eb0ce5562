// Render requests and quiet points. Every change that can alter the active frame's preview asks
// here for a render; a request never waits for anything. While a pass runs, requests collapse
// into one pending request (the latest frame, the latest debounce) that the cycle runs when the
// pass ends; a request for another frame cancels the running pass. The queue thumbnail's refresh
// waits for a quiet point: it is parked while the user drags and confirmed 400 ms later.

#include <chrono>

#include "app/platform/Sleep.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/ModelHost.h"
#include "app/workspace/rendering/InteractionPreview.h"
#include "app/platform/WallClock.h"

namespace quessel {

namespace {

constexpr std::chrono::milliseconds quietPointDelay(400);

}  // namespace

void WorkspaceModel::requestRender(bool debounce)
{
    if (state_->isSettlingForTermination)
        return;
    dropStaleBrushRecomposition();
    setLastInteractionDate(environment_->wallClock->now());
    const std::optional<brisane::Uuid> active = state_->activeJobID;
    if (state_->renderInFlight) {
        if (!active) {
            setPendingRenderRequest(std::nullopt);
            if (state_->renderPassTask)
                state_->renderPassTask->cancel();
            return;
        }
        setPendingRenderRequest(PendingRenderRequest{*active, debounce});
        if (state_->renderPassJobID != active && state_->renderPassTask)
            state_->renderPassTask->cancel();  // the pass of another frame stops at its next check
        return;
    }
    if (state_->renderTask)
        state_->renderTask->cancel();  // a cycle waiting out its debounce, or a confirmation
    setPendingRenderRequest(std::nullopt);
    setParkedQuietPoint(std::nullopt);
    if (!active)
        return;
    const brisane::Uuid token = brisane::Uuid::random();
    setRenderCycleToken(token);
    setRenderTask(tasks_->start(runRenderCycle(*active, debounce, token)));
}

bool WorkspaceModel::isInteractionInProgress() const
{
    if (state_->interactiveSliderStreamCount >= 1)
        return true;
    if (state_->toneCurveGraphGesture)
        return true;
    if (state_->rangeMaskSliderGesture)
        return true;
    // A gradient counts once its first end is placed.
    return state_->pendingLinearPlacement && state_->pendingLinearPlacement->firstSourcePoint;
}

bool WorkspaceModel::mouseButtonIsHeld() const
{
    return environment_->host && environment_->host->mouseButtonIsHeld();
}

void WorkspaceModel::resumeRenderAtQuietPoint()
{
    startRenderMeterIfNeeded(true);
    if (isInteractionInProgress())
        return;
    if (!state_->parkedQuietPoint) {
        // A cycle waiting out its debounce behind a proxy pass: the full pass need not wait too.
        if (!state_->renderInFlight && state_->activeJobID && showsInteractionPreview(*this, *state_->activeJobID))
            requestRender(false);
        return;
    }
    const brisane::Uuid parked = *state_->parkedQuietPoint;
    setParkedQuietPoint(std::nullopt);
    if (state_->activeJobID != parked)
        return;  // its quiet-point action is dropped
    if (showsInteractionPreview(*this, parked)) {
        requestRender(false);  // the full pass replaces the interaction's preview, then the thumbnail
        return;
    }
    if (state_->renderTask)
        state_->renderTask->cancel();
    setRenderTask(tasks_->start(confirmQuietPoint(parked)));
}

Task<void> WorkspaceModel::confirmQuietPoint(brisane::Uuid frame)
{
    co_await sleepFor(quietPointDelay);  // a cancellation cuts it short; the check below ends it
    if (thisTask::isCancelled())
        co_return;
    if (isInteractionInProgress()) {
        setParkedQuietPoint(frame);
        co_return;
    }
    refreshPositiveThumbnailFromPreview(frame);
}

}  // namespace quessel
