// The inspector's histogram: recomputed off the main thread from every preview published for the
// active frame; a newer preview cancels the older computation, and a result is stored only while
// its frame is still the active one. A computation that yields nothing keeps what is shown.

#include "Brisane/engine/HistogramService.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

void WorkspaceModel::refreshHistogram(const brisane::Image& preview, const brisane::Uuid& frame)
{
    if (state_->histogramTask)
        state_->histogramTask->cancel();
    setHistogramTask(tasks_->start(computeHistogram(preview, frame)));
}

Task<void> WorkspaceModel::computeHistogram(brisane::Image preview, brisane::Uuid frame)
{
    // The service runs the work on its own queue; the worker only waits for it.
    auto compute = [preview] { return brisane::HistogramService::compute(preview); };
    const std::optional<brisane::HistogramData> histogram = co_await onWorker(WorkerLane::background, std::move(compute));
    if (thisTask::isCancelled() || state_->activeJobID != frame || !histogram)
        co_return;
    setHistogram(*histogram);
}

}  // namespace quessel
