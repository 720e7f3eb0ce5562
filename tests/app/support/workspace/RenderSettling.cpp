#include "support/workspace/RenderSettling.h"

#include <chrono>
#include <thread>

#include "app/workspace/WorkspaceModel.h"
#include "support/ManualScheduler.h"

namespace quessel::test {

void settleRenders(ManualScheduler& scheduler, const WorkspaceModel& model, int rounds,
                   const std::function<bool()>& alsoSettled)
{
    using namespace std::chrono_literals;
    for (int round = 0; round < rounds; ++round) {
        scheduler.runUntilIdle();
        if (!model.renderInFlight() && !model.isRendering() && (!alsoSettled || alsoSettled()))
            break;
        std::this_thread::sleep_for(1ms);
    }
    scheduler.runUntilIdle();
}

}  // namespace quessel::test
