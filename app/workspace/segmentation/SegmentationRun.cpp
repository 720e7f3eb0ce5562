// The segmentation task of a render pass: it makes the positive the detectors read, joins or
// starts the frame's shared scene analysis when a scene key needs it, runs the pass on the
// segmentation lane, publishes what came back and asks for a render. It checks cancellation
// after making the positive and after the lane returns; a cancelled task publishes nothing.

#include <optional>

#include "app/platform/Task.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/SegmentationPort.h"
#include "app/workspace/segmentation/DetectorImages.h"
#include "app/workspace/segmentation/SegmentationLane.h"
#include "app/workspace/segmentation/SegmentationRun.h"
#include "app/workspace/segmentation/SharedSceneAnalysis.h"

namespace quessel {

Task<void> WorkspaceModel::runSegmentation(SegmentationRunInputs inputs)
{
    std::shared_ptr<SegmentationPort> port = environment_->segmentation;
    auto make = [port, inputs, token = thisTask::cancellationToken()] {
        return makeDetectorImages(*port, inputs.proxy, inputs.stage, inputs.analysis, inputs.filmType,
                                  inputs.orientedRotationDegrees, token);
    };
    const DetectorImages images = co_await onWorker(WorkerLane::interactive, std::move(make));
    if (thisTask::isCancelled())
        co_return;

    std::shared_ptr<SharedSceneAnalysis> producer;
    if (inputs.sceneFeedNeeded) {
        if (!images.upright)
            recordSceneFeedFailure(inputs.frame, inputs.orientedRotationDegrees);
        else if (!inputs.cachedSceneAnalysis)
            producer = sceneAnalysisTask(inputs.frame, inputs.sceneKey, *images.upright, true);
    }

    SegmentationPassInputs pass;
    pass.keys = inputs.request.keys;
    pass.semantic = inputs.request.semantic;
    pass.personRegionRotationDegrees = inputs.request.personRegionRotationDegrees;
    pass.positive = images.positive ? *images.positive : inputs.proxy;
    pass.sceneProxy = images.upright;
    pass.positiveIsRawNegative = !images.positive;
    pass.sceneRotationDegrees = inputs.orientedRotationDegrees;
    if (const auto cached = state_->personRegionAnalysisCache.find(inputs.frame);
        cached != state_->personRegionAnalysisCache.end())
        pass.cachedPersonRegionAnalyses = cached->second;
    pass.cachedSceneAnalysis = inputs.cachedSceneAnalysis;
    if (inputs.sceneFeedNeeded)
        pass.sceneAnalysisKey = inputs.sceneKey;
    pass.sceneAnalysisProducer = producer;

    const SegmentationResult result = co_await runOnSegmentationLane(port, std::move(pass));
    if (thisTask::isCancelled())
        co_return;
    publishSceneAnalysis(result, inputs.frame);
    publishSegmentationResult(result, inputs.frame);
    if (state_->segmentationTask && state_->segmentationTask->jobID == inputs.frame) {
        setSegmentationTask(std::nullopt);
        setSegmentationRunning(false);
    }
    if (state_->activeJobID == inputs.frame) {
        requestRender(false);
        refreshMaskOverlay();
    }
}

}  // namespace quessel
