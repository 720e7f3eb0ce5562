// The segmentation lane and the shared scene analysis: a pass runs as one work item of the lane
// and computes nothing for a task cancelled while it waited; the shared analysis resolves on
// every path (finished, cancelled before its item ran, dropped before it started), so a pass
// waiting for it on the lane always goes on.

#include <gtest/gtest.h>

#include "Brisane/platform/SerialQueue.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/TaskRuntime.h"
#include "app/scene/SceneAnalysisRun.h"
#include "app/workspace/segmentation/SegmentationLane.h"
#include "app/workspace/segmentation/SharedSceneAnalysis.h"
#include "support/Gate.h"
#include "support/ManualScheduler.h"
#include "SegmentationPassFixtures.h"

namespace quessel::test {

// Outside the anonymous namespace: a coroutine template's frame type has linkage, and a field of
// a type without it makes the compiler warn where this file is compiled in a batch with others.
template <typename T>
struct LaneOutcome {
    std::optional<T> value;
    bool ended = false;
};

// Awaits a task and records how it went: a value if it returned, none if it threw. The outcome is
// held by bare pointer, so a test keeps it alive until `ended` is set.
template <typename T>
Task<void> keepLaneOutcome(Task<T> task, LaneOutcome<T>* outcome)
{
    // A cancelled or failed task may end by throwing. Swallowing the exception here still lets
    // `ended` be reached, so a test looping on it finishes on every path.
    try {
        outcome->value = co_await task;
    } catch (...) {
    }
    // Set last, so that whoever sees `ended` also sees the final `value`.
    outcome->ended = true;
}

namespace {

using brisane::MaskKind;

// The same 8 × 4 size as the fixture's `upright` image.
const RVSceneAnalysisKey sceneKey{*brisane::Uuid::fromString("0B9E4C1A-6F33-4E55-9A10-2D5F7C3B8E01"), 8, 4, "v1"};

// The members are declared in the order they depend on each other: the runtime is built over the
// scheduler and the owner over the runtime, so they are destroyed the other way round. Tests drive
// the main side by hand through `scheduler`.
class SegmentationLaneTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, {.interactive = 1, .background = 1}};
    TaskOwner owner{runtime};
    std::shared_ptr<FakeSegmentation> fake = std::make_shared<FakeSegmentation>();
    brisane::Image upright = filledMask(8, 4, 128);
};

TEST_F(SegmentationLaneTest, APassRunsOnTheLaneAndResumesWithItsResult)
{
    // One instance in column 1 of a 4 × 1 image, which is why the subject mask below reads 0, 255,
    // 0, 0.
    fake->foreground = analysisOfColumns({1});
    SegmentationPassInputs inputs;
    inputs.keys = {{MaskKind::subject, {}}};
    inputs.positive = filledMask(4, 1, 0);
    LaneOutcome<SegmentationResult> outcome;
    (void)owner.start(keepLaneOutcome(runOnSegmentationLane(fake, inputs), &outcome));

    ASSERT_TRUE(scheduler.runUntil([&] { return outcome.ended; }));

    ASSERT_TRUE(outcome.value);
    EXPECT_EQ(bytesOf(outcome.value->keys.at({MaskKind::subject, {}})), (Bytes{0, 255, 0, 0}));
}

TEST_F(SegmentationLaneTest, ATaskCancelledWhileItWaitedForTheLaneComputesNothing)
{
    Gate gate;
    segmentationLane().async([&gate] { gate.wait(); });
    // Returns once the gate's item is blocking the lane. Without it the pass could get to run
    // before the cancellation.
    gate.awaitWaiters(1);
    fake->foreground = analysisOfColumns({1});
    SegmentationPassInputs inputs;
    inputs.keys = {{MaskKind::subject, {}}};
    inputs.positive = filledMask(4, 1, 0);
    LaneOutcome<SegmentationResult> outcome;
    Task<void> task = owner.start(keepLaneOutcome(runOnSegmentationLane(fake, inputs), &outcome));
    // Lets the started task get as far as it can, which is waiting behind the gate. Cancelling
    // before this would test a task that had never asked for the lane.
    scheduler.runUntilIdle();

    task.cancel();
    gate.open();
    ASSERT_TRUE(scheduler.runUntil([&] { return outcome.ended; }));

    EXPECT_TRUE(fake->callLog().empty());
    // The task may end by throwing or with an empty result; both are accepted as long as no mask
    // was made.
    if (outcome.value) {
        EXPECT_TRUE(outcome.value->keys.empty());
    }
}

TEST_F(SegmentationLaneTest, TheSharedAnalysisResolvesWithTheAnalysisItMade)
{
    fake->scene = sceneOf(2, 1, {187, -1});
    auto shared = std::make_shared<SharedSceneAnalysis>();
    LaneOutcome<SharedSceneAnalysisResult> outcome;
    (void)owner.start(keepLaneOutcome(runSharedSceneAnalysis(fake, upright, sceneKey, shared), &outcome));

    ASSERT_TRUE(scheduler.runUntil([&] { return outcome.ended; }));

    // These compare shared pointers, so the coroutine, `resolvedResult()` and `wait()` must all
    // hand out the very object the port returned, and not an equal copy.
    EXPECT_EQ(outcome.value, fake->scene);
    EXPECT_EQ(shared->resolvedResult(), fake->scene);
    EXPECT_EQ(shared->wait(), fake->scene);
    EXPECT_EQ(fake->calls("scene"), 1u);
}

TEST_F(SegmentationLaneTest, AnAnalysisCancelledBeforeItsWorkItemRanStillResolvesAsCancelled)
{
    fake->scene = sceneOf(2, 1, {187, -1});
    Gate gate;
    // The analysis has a queue of its own, so this test blocks that one and not the segmentation
    // lane.
    RVSceneAnalysis::queue().async([&gate] { gate.wait(); });
    gate.awaitWaiters(1);
    auto shared = std::make_shared<SharedSceneAnalysis>();
    LaneOutcome<SharedSceneAnalysisResult> outcome;
    Task<void> task = owner.start(keepLaneOutcome(runSharedSceneAnalysis(fake, upright, sceneKey, shared), &outcome));
    scheduler.runUntilIdle();

    task.cancel();
    gate.open();
    // The shared analysis and the awaiting coroutine are two separate things to finish, so both
    // are waited for before the result is read.
    ASSERT_TRUE(scheduler.runUntil([&] { return shared->resolvedResult() != nullptr && outcome.ended; }));

    EXPECT_EQ(shared->resolvedResult()->modelStatus, RVSceneModelStatus::cancelled());
    // Even a cancelled result carries the key it was asked for.
    EXPECT_EQ(shared->resolvedResult()->key, sceneKey);
}

TEST_F(SegmentationLaneTest, AnAnalysisDroppedBeforeItStartedResolvesAsCancelledWithoutRunning)
{
    auto shared = std::make_shared<SharedSceneAnalysis>();
    {
        // Never started or awaited: the task is destroyed at the end of this block, and that alone
        // has to resolve `shared`.
        Task<SharedSceneAnalysisResult> dropped = runSharedSceneAnalysis(fake, upright, sceneKey, shared);
    }

    ASSERT_TRUE(shared->resolvedResult());
    EXPECT_EQ(shared->resolvedResult()->modelStatus, RVSceneModelStatus::cancelled());
    // Nothing is left that could resolve the analysis later, so a `wait()` that did not find it
    // resolved would hang here.
    EXPECT_EQ(shared->wait(), shared->resolvedResult());
    EXPECT_TRUE(fake->callLog().empty());
}

TEST_F(SegmentationLaneTest, APassOnTheLaneWaitsForTheSharedAnalysisWithoutTheMainThread)
{
    fake->scene = sceneOf(2, 1, {187, -1});
    Gate gate;
    // Holds back the analysis while the segmentation lane stays free, so the pass can start and
    // then has to wait for its producer.
    RVSceneAnalysis::queue().async([&gate] { gate.wait(); });
    gate.awaitWaiters(1);
    auto shared = std::make_shared<SharedSceneAnalysis>();
    LaneOutcome<SharedSceneAnalysisResult> scene;
    (void)owner.start(keepLaneOutcome(runSharedSceneAnalysis(fake, upright, sceneKey, shared), &scene));
    SegmentationPassInputs inputs;
    inputs.keys = {{MaskKind::sky, {}}};
    inputs.positive = upright;
    inputs.sceneProxy = upright;
    inputs.sceneAnalysisKey = sceneKey;
    inputs.sceneAnalysisProducer = shared;
    LaneOutcome<SegmentationResult> pass;
    (void)owner.start(keepLaneOutcome(runOnSegmentationLane(fake, inputs), &pass));
    scheduler.runUntilIdle();
    // The main side has nothing left to run, yet the pass is still open because the analysis is
    // behind the gate. Opening it must be enough to finish both.
    EXPECT_FALSE(pass.ended);

    gate.open();
    ASSERT_TRUE(scheduler.runUntil([&] { return scene.ended && pass.ended; }));

    ASSERT_TRUE(pass.value);
    EXPECT_EQ(pass.value->sceneAnalysis, fake->scene);
    EXPECT_EQ(pass.value->outcomes.at({MaskKind::sky, {}}), EditorSegmentationOutcome::present());
}

}  // namespace
}  // namespace quessel::test
