// The last stage of a render pass: the engine renders the positive, and the preview, the render
// timing, the histogram, the split-view negative and the frame's state are published. Once the
// render is back and the pass not cancelled, publication runs to its end.

#include <algorithm>

#include "Brisane/io/CancellationError.h"
#include "Brisane/model/CropGeometry.h"
#include "Brisane/platform/WorkPriority.h"
#include "app/platform/WallClock.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/rendering/DisplayRotation.h"
#include "app/workspace/rendering/InteractionPreview.h"
#include "app/workspace/rendering/PreviewValueTypes.h"
#include "app/workspace/rendering/RenderPassRun.h"

namespace quessel {

namespace {

// The geometry of the frame's split-view negative. The crop and film-base tools and the analysis
// boundary show the whole frame, so they keep only the turn and the mirror.
WorkspaceModel::DisplayTransform displayTransformOf(const brisane::NegativeConversionRecipe& recipe, bool wholeFrame)
{
    WorkspaceModel::DisplayTransform transform;
    transform.degrees = brisane::CropGeometry::reducedDegrees(recipe.rotationDegrees);
    transform.mirrored = recipe.mirrored;
    if (wholeFrame)
        return transform;
    transform.straighten = brisane::CropGeometry::clampedStraightenDegrees(recipe.straightenDegrees);
    if (recipe.cropRect) {
        if (const std::optional<brisane::Rect> crop = brisane::CropGeometry::validated(recipe.cropRect->rect()))
            transform.crop = brisane::CGRectCodable(*crop);
    }
    return transform;
}

bool isIdentity(const WorkspaceModel::DisplayTransform& transform)
{
    return transform.degrees == 0 && !transform.mirrored && transform.straighten == 0 && !transform.crop;
}

}  // namespace

Task<void> WorkspaceModel::renderAndPublish(std::shared_ptr<RenderPassRun> run)
{
    const brisane::Uuid frame = run->jobID;
    requestSegmentation(frame, run->workingRecipe);
    // The masks at hand; none are awaited.
    brisane::ComponentMaskBitmaps masks = cachedComponentMasks(frame, run->workingRecipe);
    // While the full-size denoise runs, the blended denoised proxy stands in at its detail scale,
    // with no estimate bar; so does the frame's proxy during an interaction.
    const bool fromProxy = run->proxyPreviewImage.has_value();
    const bool fromDenoisedProxy = fromProxy && !run->interactionProxy;
    const brisane::Image input = fromProxy ? *run->proxyPreviewImage : run->stageImage;
    const double detailScale = fromProxy ? double(input.width()) / double(run->sourceImage.width()) : 1.0;
    if (fromProxy) {
        setRenderMeter(std::nullopt);
        setRenderPassMeterCandidate(std::nullopt);
    }
    // The unsharpened render of a frame whose sharpen run is under way yields the processors to
    // that run's model: the sharpened preview, which follows as soon as the run ends, is the one
    // the user waits for.
    const std::optional<SharpenTaskRecord>& sharpening = state_->sharpenFullTask;
    const bool behindSharpening = !fromProxy && sharpening && sharpening->key.jobID == frame && !sharpening->task.isDone();
    // A full-resolution preview kept behind an interaction's proxy is let go now: the bitmap of
    // this render, of its size, takes its memory: the kernel would otherwise clear a fresh 96 MB
    // for a 24-megapixel bitmap, some 200 ms of processor time on top of the render's 500.
    if (!fromProxy && !state_->fullPreviewsBehindProxies.empty())
        setFullPreviewsBehindProxies({});
    auto render = [engine = state_->engine, input, recipe = run->renderRecipe, analysis = run->analysis,
                   masks = std::move(masks), detailScale, behindSharpening](const brisane::CancellationToken& token) {
        auto draw = [&] {
            return engine->renderPreviewRegion(input, recipe, analysis, masks, detailScale, std::nullopt, token);
        };
        return behindSharpening ? brisane::runBehindOtherWork(draw) : draw();
    };
    const brisane::Image preview = co_await onWorkerWithToken(WorkerLane::interactive, std::move(render));
    if (thisTask::isCancelled())
        throw brisane::CancellationError();  // the rendered image is dropped

    advanceConversionProgress(frame, 1.0);
    // A frame removed from the queue during the render already left the preview cache: storing
    // its full-size images now would keep them until quit.
    const bool stillQueued = job(frame) != nullptr;
    if (run->interactionProxy) {
        markInteractionPreview(preview);
        // The full-resolution preview this proxy replaces is kept until the full pass.
        auto shown = state_->renderedPreviews.find(frame);
        if (stillQueued && shown != state_->renderedPreviews.end() && !isInteractionPreview(shown->second))
            setFullPreviewsBehindProxies({{frame, shown->second}});
    }
    if (stillQueued)
        modifyRenderedPreviews([&](ImagesByFrame& previews) { previews[frame] = preview; });
    setRenderPassPublished(true);
    setLastPublishedRender(PublishedRender{frame, run->workingRecipe});
    if (fromDenoisedProxy) {
        modifyDenoisePreviewFrameJobIDs([&](FrameIDSet& frames) { frames.insert(frame); });
    } else if (state_->denoisePreviewFrameJobIDs.contains(frame)) {
        modifyDenoisePreviewFrameJobIDs([&](FrameIDSet& frames) { frames.erase(frame); });
    }
    // A measurement: a full re-render of a frame already shown, without analysing, that did not
    // start while another pass was rendering.
    if (!fromProxy && !run->analysisRanInPass && run->existingPreview && !run->wasRendering) {
        const std::chrono::duration<double> elapsed = environment_->wallClock->now() - run->startTime;
        setMeasuredFullRenderSeconds(elapsed.count());
    }
    if (state_->activeJobID == frame)
        refreshHistogram(preview, frame);
    if (stillQueued)
        co_await publishDisplaySource(run);

    if (const std::optional<std::size_t> index = jobIndex(frame)) {
        const brisane::ConversionPreviewState& current = state_->jobs[*index].previewState;
        if (current.is<brisane::ConversionPreviewState::Converting>())
            modifyJobs([&](FrameList& jobs) { jobs[*index].previewState = brisane::ConversionPreviewState::converted(); });
        else if (current.failure())
            modifyJobs([&](FrameList& jobs) { jobs[*index].previewState = brisane::ConversionPreviewState::adjusted(); });
    }
    if (state_->activeTool == Tool::detail && state_->activeJobID == frame && state_->loupeImage.isNull())
        restartLoupeRender();
}

Task<void> WorkspaceModel::publishDisplaySource(std::shared_ptr<RenderPassRun> run)
{
    const brisane::Uuid frame = run->jobID;
    const bool wholeFrame =
        state_->activeTool == Tool::crop || state_->activeTool == Tool::filmBase || analysisBoundaryVisible();
    const DisplayTransform transform = displayTransformOf(run->workingRecipe, wholeFrame);
    if (isIdentity(transform)) {
        if (state_->displaySourcePreviews.contains(frame))
            modifyDisplaySourcePreviews([&](ImagesByFrame& previews) { previews.erase(frame); });
        if (state_->displaySourceTransforms.contains(frame))
            modifyDisplaySourceTransforms([&](DisplayTransformsByFrame& transforms) { transforms.erase(frame); });
        co_return;
    }
    if (auto stored = state_->displaySourceTransforms.find(frame);
        stored != state_->displaySourceTransforms.end() && stored->second == transform)
        co_return;  // the stored negative was made with this geometry
    std::optional<brisane::Rect> crop;
    if (transform.crop)
        crop = transform.crop->rect();
    auto turn = [source = run->sourceImage, transform, crop] {
        return rotatedForDisplay(source, transform.degrees, transform.mirrored, transform.straighten, crop);
    };
    const std::optional<brisane::Image> negative = co_await onWorker(WorkerLane::interactive, std::move(turn));
    if (!negative)
        co_return;  // the previous negative stays; the next publication tries again
    modifyDisplaySourcePreviews([&](ImagesByFrame& previews) { previews[frame] = *negative; });
    modifyDisplaySourceTransforms([&](DisplayTransformsByFrame& transforms) { transforms[frame] = transform; });
}

}  // namespace quessel
