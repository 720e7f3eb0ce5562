// The estimated progress of segmentation and of the chooser's instance analysis: a ticker that
// advances `sceneAnalysisProgress` by the time elapsed on the continuous clock (a wall-clock jump
// cannot move it backwards or past its cap) while either runs, shows it complete when both have
// stopped, and clears it a moment later unless work starts again meanwhile.

#include <algorithm>
#include <chrono>

#include "app/platform/Scheduler.h"
#include "app/platform/Sleep.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

namespace {

using namespace std::chrono_literals;

constexpr double expectedSecondsWithSceneAnalysis = 4.04;
constexpr double expectedSecondsOtherwise = 0.57;
constexpr double estimateCeiling = 0.9;
constexpr auto tickInterval = 80ms;
constexpr auto pauseAtCompletion = 250ms;

}  // namespace

void WorkspaceModel::startSceneAnalysisProgress(bool sceneAnalysisExpected)
{
    if (state_->sceneAnalysisProgressTask)
        return;  // the running ticker keeps its expectation
    setSceneAnalysisProgress(0.0);
    setSceneAnalysisProgressTask(tasks_->start(
        runSceneAnalysisProgress(sceneAnalysisExpected ? expectedSecondsWithSceneAnalysis : expectedSecondsOtherwise)));
}

Task<void> WorkspaceModel::runSceneAnalysisProgress(double expectedSeconds)
{
    Scheduler& clock = environment_->runtime->scheduler();
    auto setProgress = [this](std::optional<double> progress) {
        if (state_->sceneAnalysisProgress != progress)
            setSceneAnalysisProgress(progress);
    };
    auto working = [this] { return state_->segmentationRunning || state_->semanticAnalysisRunning; };

    ContinuousInstant start = clock.now();
    while (!thisTask::isCancelled()) {
        if (!working()) {
            setProgress(1.0);
            co_await sleepFor(pauseAtCompletion);
            if (thisTask::isCancelled())
                break;
            if (working()) {
                start = clock.now();  // the estimate starts again from 0
                continue;
            }
            break;
        }
        const double elapsed = std::chrono::duration<double>(clock.now() - start).count();
        setProgress(std::min(estimateCeiling * elapsed / expectedSeconds, estimateCeiling));
        co_await sleepFor(tickInterval);
    }
    // Done, or cancelled: either way nothing is left ticking.
    setProgress(std::nullopt);
    if (state_->sceneAnalysisProgressTask)
        setSceneAnalysisProgressTask(std::nullopt);
}

}  // namespace quessel
