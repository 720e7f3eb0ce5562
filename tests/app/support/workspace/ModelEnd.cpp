#include "support/workspace/ModelEnd.h"

#include <chrono>
#include <optional>

#include <gtest/gtest.h>

#include "app/platform/TaskOwner.h"
#include "app/workspace/WorkspaceModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/LongTasks.h"
#include "tests/support/HangWatch.h"

namespace quessel::test {

namespace {

using namespace std::chrono_literals;

// The settle's poll of the measurements, and how far the clock may move in all: well short of
// the settle's bound of 4 s, which the clock therefore never reaches.
constexpr auto settlePoll = 10ms;
constexpr auto clockMoves = 2s;
// Nothing posted for this long: the settle may be waiting on the clock.
constexpr auto quiet = 20ms;

}  // namespace

void endModelAsTheQuitDoes(ManualScheduler& scheduler, std::unique_ptr<WorkspaceModel>& model)
{
    if (!model)
        return;
    std::optional<bool> settled;
    const Task<void> settle = model->tasks().start(keepResult(model->settleForTermination(), settled));
    const ContinuousInstant lastMove = scheduler.now() + clockMoves;
    HangWatch hang;
    while (!scheduler.runUntilOrQuietFor([&] { return settle.isDone(); }, quiet)) {
        if (hang.hung())
            break;
        if (scheduler.now() + settlePoll <= lastMove)
            scheduler.advance(settlePoll);
    }
    EXPECT_EQ(settled, std::optional<bool>(true)) << "the model's background work did not settle";
    model.reset();
}

}  // namespace quessel::test
