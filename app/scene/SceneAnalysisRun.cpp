/*
 * Carries one scene analysis from image and key to result: key check, pixel features, model load,
 * full-frame prediction, one prediction per crop, then assembly. `analyze` puts this work on the
 * shared serial queue and waits for it, while `runAnalysis` does it on the calling thread. The
 * token is polled between steps. Both early exits, cancelled and unavailable, hand on the features
 * held at that moment, so a result has a feature record even when no prediction ran.
 */
#include "app/scene/SceneAnalysisRun.h"

#include <opencv2/core.hpp>

#include <algorithm>
#include <exception>

#include "Brisane/platform/ImageMat.h"
#include "app/scene/CropLayout.h"
#include "app/scene/DETRInference.h"
#include "app/scene/ImageFeatures.h"
#include "app/scene/RVSceneAnalysisVersion.h"
#include "app/scene/ResultAssembly.h"
#include "app/scene/SceneProxy.h"

namespace quessel::RVSceneAnalysis {

namespace {

// The placement's rectangle of the image, with pixels of its own; nothing when it cannot be cut.
std::optional<brisane::Image> cutCrop(const brisane::Image& image, const PixelRect& rect)
{
    try {
        // A rectangle that leaves the image is refused, not clipped. One that ends exactly at the
        // border passes: x 100 with width 412 fits an image 512 wide, width 413 does not.
        if (rect.isEmpty() || rect.x < 0 || rect.y < 0 || rect.x + rect.width > image.width()
            || rect.y + rect.height > image.height())
            return std::nullopt;
        // Indexing a cv::Mat with a rectangle gives a view into the parent's pixels, with the
        // parent's row stride; the clone packs them into a buffer that does not depend on the
        // parent.
        const cv::Mat pixels =
            brisane::imagePixels(image)(cv::Rect(int(rect.x), int(rect.y), int(rect.width), int(rect.height))).clone();
        return brisane::makeImage(pixels, image.colorSpace(), image.alphaMode());
    } catch (const std::exception&) {
        // A failure here costs one crop only: `runAnalysis` records it as `cropCreationFailed` and
        // goes on with the next placement.
        return std::nullopt;
    }
}

}  // namespace

brisane::SerialQueue& queue()
{
    // The function-local static is built once, even when several threads make the first call
    // together.
    static brisane::SerialQueue sceneQueue{std::string(queueLabel)};
    return sceneQueue;
}

Result cancelledResult(const RVSceneAnalysisKey& key, RVSceneImageFeatures features, std::int64_t imageWidth,
                       std::int64_t imageHeight)
{
    Result result;
    // Negative sides count as zero, so the product cannot wrap to a huge size. A 768 × 512 grid
    // gives 393216 entries for each map below.
    const auto count = std::size_t(std::max<std::int64_t>(features.width, 0) * std::max<std::int64_t>(features.height, 0));
    result.key = key;
    result.width = features.width;
    result.height = features.height;
    result.features = std::move(features);
    result.cropPredictions = placeholderCropPredictions(std::max<std::int64_t>(1, imageWidth),
                                                        std::max<std::int64_t>(1, imageHeight),
                                                        CropPrediction::Status::notAttempted);
    result.fullClassIDs.assign(count, noSceneClass);
    result.resolvedClassIDs.assign(count, noSceneClass);
    result.families.assign(count, RVSceneFamily::other);
    result.modelStatus = RVSceneModelStatus::cancelled();
    // Coverage and consensus fraction follow from the image size alone, so they are filled in
    // although no crop result is kept.
    result.cropLayoutHasCompleteCoverage = layoutCoversImage(imageWidth, imageHeight);
    result.cropConsensusCoverageFraction = consensusCoverageFraction(imageWidth, imageHeight);
    result.waterSurfaceSubtypes.assign(count, noSceneClass);
    result.analysisSourceWidth = imageWidth;
    result.analysisSourceHeight = imageHeight;
    return result;
}

Result runAnalysis(const brisane::Image& image, const RVSceneAnalysisKey& key, RunContext context,
                   const brisane::CancellationToken& token)
{
    // A null image counts as 0 × 0, for which the proxy size is the 8 × 8 minimum.
    const std::int64_t W = image.isNull() ? 0 : image.width(), H = image.isNull() ? 0 : image.height();
    const SceneProxySize grid = sceneAnalysisProxySize(W, H);
    // This record stands in until the real features exist, so the exits before that point already
    // have one of the grid's size.
    RVSceneImageFeatures features = RVSceneImageFeatures::defaultRecord(grid.width, grid.height);
    if (token.isCancelled())
        return cancelledResult(key, std::move(features), W, H);

    // Failures go through the same assembly as a success, but with no full-frame grid and one
    // status for all crops. The size is the key's until the features are computed, and the image's
    // afterwards.
    const auto unavailable = [&](RVSceneImageFeatures f, std::int64_t sw, std::int64_t sh, CropPrediction::Status status,
                                 std::string_view message) {
        const auto placeholders = placeholderCropPredictions(std::max<std::int64_t>(1, sw), std::max<std::int64_t>(1, sh), status);
        return assembleResult(key, std::move(f), sw, sh, std::nullopt, placeholders, std::string(message));
    };
    // The key holds the size of the image, not of the grid: a 1024 × 683 image needs a key with
    // 1024 and 683, although its grid is 768 × 512.
    if (key.analysisVersion != analysisVersion() || key.proxyWidth != W || key.proxyHeight != H)
        return unavailable(std::move(features), key.proxyWidth, key.proxyHeight, CropPrediction::Status::notAttempted,
                           keyMismatchMessage);
    try {
        features = context.features ? context.features(image) : imageFeatures(image);
    } catch (const std::exception&) {
        // A throw skips the assignment, so `features` is still the default record here.
        return unavailable(std::move(features), key.proxyWidth, key.proxyHeight, CropPrediction::Status::notAttempted,
                           imageBufferMessage);
    }
    if (token.isCancelled())
        return cancelledResult(key, std::move(features), W, H);

    // The first call in the process may have to read the model file, hence another cancellation
    // check straight after it.
    const DETRModelState model = context.models.loadDETRModel();
    if (token.isCancelled())
        return cancelledResult(key, std::move(features), W, H);
    if (model.failed || !model.model)
        return unavailable(std::move(features), W, H, CropPrediction::Status::modelUnavailable,
                           model.failureMessage.value_or(std::string(detrNotLoadedMessage)));

    // An empty grid does not end the run: the crops are still predicted, and the message at the
    // end reports the failure.
    const std::optional<ClassGrid> fullGrid = runDETR(image, *model.model);
    if (token.isCancelled())
        return cancelledResult(key, std::move(features), W, H);

    std::vector<CropPrediction> crops;
    for (const CropPlacement& placement : cropLayout(W, H)) {
        if (token.isCancelled())
            return cancelledResult(key, std::move(features), W, H);
        // The status starts as `cropCreationFailed` and stays so when the cut gives nothing. The
        // entry is appended either way, so `crops` holds one entry per placement, in layout order.
        CropPrediction prediction{placement.row, placement.column, placement.rect, std::nullopt,
                                  CropPrediction::Status::cropCreationFailed};
        if (const std::optional<brisane::Image> crop = cutCrop(image, placement.rect)) {
            prediction.grid = runDETR(*crop, *model.model);
            prediction.status = prediction.grid ? CropPrediction::Status::available : CropPrediction::Status::inferenceFailed;
        }
        crops.push_back(std::move(prediction));
    }
    // Last look at the token: a cancellation during the assembly no longer changes the result.
    if (token.isCancelled())
        return cancelledResult(key, std::move(features), W, H);

    const std::optional<std::string> message =
        fullGrid ? std::nullopt : std::optional<std::string>(std::string(fullFrameFailedMessage));
    return assembleResult(key, std::move(features), W, H, fullGrid, crops, message);
}

Result analyze(const brisane::Image& image, const RVSceneAnalysisKey& key, RunContext context,
               const brisane::CancellationToken& token)
{
    brisane::SerialQueue& sceneQueue = queue();
    // Waiting on a serial queue from one of its own work items would never end, because the
    // waiting item is what blocks the queue.
    if (sceneQueue.isCurrent())
        return runAnalysis(image, key, std::move(context), token);
    // Capturing by reference is sound because `sync` returns only after the run is over.
    auto run = [&] { return runAnalysis(image, key, context, token); };
    return sceneQueue.sync(std::move(run));
}

}  // namespace quessel::RVSceneAnalysis
