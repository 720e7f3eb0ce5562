// The idle warm-up of the scene models: some seconds after the model was made, and only while
// the user has been quiet for a while (every render request counts as activity), each scene
// model is loaded once and run once on zero inputs, one item at a time on the scene-analysis
// queue, so that a warm-up never runs beside a scene analysis. An item that has begun runs to
// its end; failures are silent and change nothing. Without model files it costs nothing.

#include <chrono>

#include "app/platform/QueueCall.h"
#include "app/platform/Sleep.h"
#include "app/platform/WallClock.h"
#include "app/scene/SceneAnalysisRun.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/ModelWarmupPort.h"
#include "app/workspace/rendering/PreviewValueTypes.h"

namespace quessel {

namespace {

using namespace std::chrono_literals;
using Kind = WorkspaceModel::PrewarmItem::Kind;
using Input = ModelWarmupPort::ZeroInput;
using Units = ModelWarmupPort::ComputeUnits;

constexpr auto startDelay = 8s;
constexpr auto quietPeriod = 5s;
constexpr auto quietPoll = 500ms;
constexpr int firstPromptCount = 2;
constexpr int lastPromptCount = 15;

}  // namespace

Task<void> WorkspaceModel::runIdlePrewarm()
{
    co_await sleepFor(startDelay);  // cut short by a cancellation, which the next check sees
    for (const PrewarmItem& item : prewarmPlan()) {
        if (thisTask::isCancelled())
            co_return;
        while (environment_->wallClock->now() - state_->lastInteractionDate < quietPeriod) {
            if (thisTask::isCancelled())
                co_return;
            co_await sleepFor(quietPoll);
        }
        if (thisTask::isCancelled())
            co_return;
        co_await runPrewarmItem(item);
    }
}

std::vector<WorkspaceModel::PrewarmItem> WorkspaceModel::prewarmPlan()
{
    std::vector<PrewarmItem> plan{{Kind::samPromptEncoder, 0}};
    for (int prompts = firstPromptCount; prompts <= lastPromptCount; ++prompts)
        plan.push_back({Kind::samMaskDecoder, prompts});
    plan.push_back({Kind::samImageEncoder, 0});
    plan.push_back({Kind::detr, 0});
    return plan;
}

Task<void> WorkspaceModel::runPrewarmItem(PrewarmItem item)
{
    std::shared_ptr<ModelWarmupPort> warmup = environment_->modelWarmup;
    auto warm = [warmup, item] { performPrewarm(item, *warmup); };
    co_await onQueue(RVSceneAnalysis::queue(), std::move(warm));
}

void WorkspaceModel::performPrewarm(const PrewarmItem& item, ModelWarmupPort& warmup)
{
    switch (item.kind) {
    case Kind::samMaskDecoder:
        warmup.warmUp("SAM2_1SmallMaskDecoderFLOAT16", Units::cpuAndGPU,
                      {Input{"image_embedding", {1, 256, 64, 64}}, Input{"sparse_embedding", {1, item.promptCount, 256}},
                       Input{"dense_embedding", {1, 256, 64, 64}}, Input{"feats_s0", {1, 32, 256, 256}},
                       Input{"feats_s1", {1, 64, 128, 128}}});
        return;
    case Kind::samPromptEncoder:
        warmup.warmUp("SAM2_1SmallPromptEncoderFLOAT16", Units::cpuAndGPU,
                      {Input{"points", {1, 1, 2}}, Input{"labels", {1, 1}}});
        return;
    case Kind::samImageEncoder:
        warmup.warmUp("SAM2_1SmallImageEncoderFLOAT16", Units::cpuAndGPU, {Input{"image", {1, 3, 1024, 1024}, true}});
        return;
    case Kind::detr:
        warmup.warmUp("DETRResnet50SemanticSegmentationF16", Units::all, {Input{"image", {1, 3, 448, 448}, true}});
        return;
    }
}

}  // namespace quessel
