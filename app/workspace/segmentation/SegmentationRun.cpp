// The segmentation task of a render pass: it makes the positive the detectors read, joins or
// starts the frame's shared scene analysis when a scene key needs it, runs the pass on the
// segmentation lane, publishes what came back and asks for a render. It checks cancellation
// after making the positive and after the lane returns; a cancelled task publishes nothing.

#include <exception>
#include <optional>

#include "Brisane/io/ImageTransforms.h"
#include "app/platform/Task.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/SegmentationPort.h"
#include "app/workspace/segmentation/SegmentationLane.h"
#include "app/workspace/segmentation/SegmentationRun.h"
#include "app/workspace/segmentation/SharedSceneAnalysis.h"

namespace quessel {

namespace {

// The positive in the orientation of the frame's source, and turned upright.
struct DetectorImages {
    std::optional<brisane::Image> positive;
    std::optional<brisane::Image> upright;
};

DetectorImages makeDetectorImages(SegmentationPort& port, const SegmentationRunInputs& inputs,
                                  const brisane::CancellationToken& token)
{
    DetectorImages images;
    if (inputs.stage == brisane::ConversionStage::identity) {
        images.positive = inputs.proxy;
    } else if (inputs.analysis && inputs.filmType != brisane::FilmType::automatic) {
        try {
            images.positive = port.encodedAutoPositive(inputs.proxy, *inputs.analysis, inputs.filmType, token);
        } catch (const std::exception&) {
            images.positive.reset();  // the detectors read the proxy and report it
        }
    }
    if (images.positive && !images.positive->isNull())
        images.upright = inputs.orientedRotationDegrees == 0
                             ? images.positive
                             : brisane::rotated(*images.positive, inputs.orientedRotationDegrees, false);
    else
        images.positive.reset();
    return images;
}

}  // namespace

Task<void> WorkspaceModel::runSegmentation(SegmentationRunInputs inputs)
{
    std::shared_ptr<SegmentationPort> port = environment_->segmentation;
    auto make = [port, inputs, token = thisTask::cancellationToken()] {
        return makeDetectorImages(*port, inputs, token);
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
