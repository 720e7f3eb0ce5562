// The model's half of settling for termination: the bounded wait for the measurements the user
// started, and the count of running export operations the quit waits on.

#include <algorithm>
#include <chrono>

#include "app/platform/Scheduler.h"
#include "app/platform/Sleep.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

namespace {

using namespace std::chrono_literals;

constexpr auto drainPollInterval = 10ms;

}  // namespace

Task<bool> WorkspaceModel::waitForAnalysesToDrain(ContinuousInstant deadline)
{
    const Scheduler& scheduler = environment_->runtime->scheduler();
    for (;;) {
        // A drained count wins over a passed deadline: it is looked at first.
        if (state_->analysesInFlight < 1)
            co_return true;
        if (scheduler.now() >= deadline || thisTask::isCancelled())
            co_return false;
        co_await sleepUntil(scheduler.now() + drainPollInterval);  // cut short by a cancel: looked at above
    }
}

void WorkspaceModel::endExportOperation()
{
    setActiveExportOperationCount(std::max(0, state_->activeExportOperationCount - 1));
}

}  // namespace quessel
