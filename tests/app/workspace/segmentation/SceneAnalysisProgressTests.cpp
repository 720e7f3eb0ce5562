// The scene-analysis progress ticker on the manual scheduler: 0 at its start, estimates by the
// time elapsed on the continuous clock up to its cap, 1.0 once the work stopped and none 250 ms
// later, a restart within that pause, one ticker for two starts, and a cancelled ticker.

#include <chrono>
#include <optional>
#include <vector>

#include <QObject>
#include <gtest/gtest.h>

#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "support/workspace/ModelTestBench.h"

namespace quessel::test {
namespace {

using namespace std::chrono_literals;
using M = WorkspaceModel;

// Both running flags count as work for the ticker. The fixture records the progress at each change
// signal, so tests can check the sequence of values as well as the latest one.
class SceneAnalysisProgressTest : public testing::Test {
protected:
    SceneAnalysisProgressTest()
    {
        bench.makeModel();
        connection = QObject::connect(&model().notifier(), &WorkspaceModelNotifier::propertyChanged,
                                      [this](WorkspaceProperty property) {
                                          if (property == WorkspaceProperty::sceneAnalysisProgress)
                                              values.push_back(model().sceneAnalysisProgress());
                                      });
    }
    ~SceneAnalysisProgressTest() override
    {
        // The recording stops first, then both kinds of work are ended and the clock moves far
        // enough for a ticker to notice and sit out its 250 ms pause. No ticker is then left
        // running on the bench.
        QObject::disconnect(connection);
        model().setSegmentationRunning(false);
        model().setSemanticAnalysisRunning(false);
        bench.scheduler.advance(1s);
    }

    M& model() { return bench.model(); }
    // No progress reads as -1, which lies below each real value.
    double progress() { return model().sceneAnalysisProgress().value_or(-1); }

    ModelTestBench bench;
    QMetaObject::Connection connection;
    std::vector<std::optional<double>> values;
};

TEST_F(SceneAnalysisProgressTest, TheEstimateRisesWithTheExpectedDurationUpToItsCap)
{
    struct Case {
        bool sceneAnalysisExpected;
        std::chrono::milliseconds at;
        double estimate;
    };
    // The figures follow 0.9 × elapsed / expected duration, stopped at 0.9. For the short duration
    // 320 ms give 0.9 × 0.32 / 0.57 = 0.505, and for the long one 2 s give 0.9 × 2 / 4.04 = 0.446.
    const Case cases[] = {
        {true, 0ms, 0.0},  {true, 2000ms, 0.45},  {true, 4000ms, 0.9},  {true, 9000ms, 0.9},
        {false, 0ms, 0.0}, {false, 320ms, 0.5}, {false, 560ms, 0.9}, {false, 2000ms, 0.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sceneAnalysisExpected) + " at " + std::to_string(c.at.count()) + " ms");
        model().setSegmentationRunning(true);
        model().startSceneAnalysisProgress(c.sceneAnalysisExpected);
        EXPECT_EQ(model().sceneAnalysisProgress(), 0.0);
        bench.scheduler.advance(c.at);
        // Sampled every 80 ms: within one tick's worth of the curve.
        const double tick = 0.9 * 0.08 / (c.sceneAnalysisExpected ? 4.04 : 0.57);
        EXPECT_NEAR(progress(), c.estimate, tick + 1e-9);
        EXPECT_LE(progress(), 0.9);

        model().setSegmentationRunning(false);
        // The ticker notices the end of the work at its next sample, at most 80 ms away. After the
        // pause its slot must be empty, or the next case's start would keep this case's duration.
        bench.scheduler.advance(80ms);
        EXPECT_EQ(model().sceneAnalysisProgress(), 1.0);
        bench.scheduler.advance(250ms);
        EXPECT_FALSE(model().sceneAnalysisProgress());
        EXPECT_FALSE(model().sceneAnalysisProgressTask());
    }
}

TEST_F(SceneAnalysisProgressTest, ShortWorkGoesToCompleteAndThenToNone)
{
    model().setSegmentationRunning(true);
    model().startSceneAnalysisProgress(false);
    bench.scheduler.advance(60ms);
    model().setSegmentationRunning(false);
    bench.scheduler.advance(400ms);

    ASSERT_GE(values.size(), 3u);
    // The stop at 60 ms comes before the first 80 ms sample, so one estimate may or may not appear
    // between 0 and 1. It would be at most about 0.9 × 0.08 / 0.57 = 0.13.
    ASSERT_LE(values.size(), 4u);
    EXPECT_EQ(values.front(), 0.0);
    if (values.size() == 4u) {
        EXPECT_LT(*values[1], 0.2);
    }
    EXPECT_EQ(values[values.size() - 2], 1.0);
    EXPECT_EQ(values.back(), std::nullopt);
}

TEST_F(SceneAnalysisProgressTest, WithoutWorkTheTickerCompletesAtOnce)
{
    model().startSceneAnalysisProgress(true);
    // The clock isn't moved: with neither flag set, 1.0 follows the starting 0 without a wait and
    // without an estimate between them.
    bench.scheduler.runUntilIdle();
    EXPECT_EQ(model().sceneAnalysisProgress(), 1.0);
    bench.scheduler.advance(250ms);
    EXPECT_EQ(values, (std::vector<std::optional<double>>{0.0, 1.0, std::nullopt}));
}

TEST_F(SceneAnalysisProgressTest, WorkThatRestartsWithinThePauseStartsTheEstimateAgain)
{
    model().setSemanticAnalysisRunning(true);
    model().startSceneAnalysisProgress(false);
    bench.scheduler.advance(1s);
    const std::optional<Task<void>> ticker = model().sceneAnalysisProgressTask();
    model().setSemanticAnalysisRunning(false);
    bench.scheduler.advance(100ms);
    EXPECT_EQ(model().sceneAnalysisProgress(), 1.0);
    model().setSegmentationRunning(true);
    // With samples each 80 ms the stop at 1000 ms is seen at 1040 ms and the pause ends at 1290
    // ms. At 1320 ms the new estimate is thus barely under way, and 300 ms later it is near 0.5.
    // The same task carries on throughout.
    bench.scheduler.advance(220ms);  // the pause ends: a new start

    EXPECT_LT(progress(), 0.2);
    bench.scheduler.advance(300ms);
    EXPECT_GT(progress(), 0.3);
    EXPECT_EQ(model().sceneAnalysisProgressTask(), ticker);
}

TEST_F(SceneAnalysisProgressTest, ASecondStartKeepsTheFirstExpectation)
{
    model().setSegmentationRunning(true);
    model().startSceneAnalysisProgress(false);
    const std::optional<Task<void>> ticker = model().sceneAnalysisProgressTask();
    bench.scheduler.advance(240ms);
    model().startSceneAnalysisProgress(true);

    EXPECT_EQ(model().sceneAnalysisProgressTask(), ticker);
    // After 240 ms the short duration gives 0.9 × 0.24 / 0.57 = 0.38. Had the second start's long
    // duration been taken over, the value would be near 0.05.
    EXPECT_GT(progress(), 0.3);  // not back to 0
    bench.scheduler.advance(400ms);
    EXPECT_EQ(progress(), 0.9);  // 0.57 s still applies
}

TEST_F(SceneAnalysisProgressTest, ACancelledTickerLeavesNoProgress)
{
    model().setSegmentationRunning(true);
    model().startSceneAnalysisProgress(true);
    bench.scheduler.advance(500ms);
    model().sceneAnalysisProgressTask()->cancel();
    // Cancelling skips both the 1.0 and the pause: progress and slot are cleared without moving
    // the clock, although the work is still marked as running.
    bench.scheduler.runUntilIdle();

    EXPECT_FALSE(model().sceneAnalysisProgress());
    EXPECT_FALSE(model().sceneAnalysisProgressTask());
}

}  // namespace
}  // namespace quessel::test
