/*
 * Drains the scheduler and checks the model in turn, until a round finds everything settled or the
 * hang watch gives up.
 */
#include "support/workspace/RenderSettling.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/workspace/WorkspaceModel.h"
#include "support/ManualScheduler.h"
#include "tests/support/HangWatch.h"

namespace quessel::test {

void settleRenders(ManualScheduler& scheduler, const WorkspaceModel& model, const std::function<bool()>& alsoSettled)
{
    using namespace std::chrono_literals;
    HangWatch hang;
    for (;;) {
        scheduler.runUntilIdle();
        if (!model.renderInFlight() && !model.isRendering() && (!alsoSettled || alsoSettled()))
            break;
        // Tested after the settled check, so a round that settles passes however long it took.
        // ADD_FAILURE does not return, so the last drain still runs.
        if (hang.hung()) {
            ADD_FAILURE() << "the renders did not settle";
            break;
        }
        std::this_thread::sleep_for(1ms);
    }
    scheduler.runUntilIdle();
}

}  // namespace quessel::test
