// The mask overlay: the selected layer's combined mask as a grey image over the photograph,
// while the mask tool is active and the overlay is switched on. At most one render runs; the
// refreshes that come meanwhile collapse into one follow-up that starts when it ends. A render
// publishes only while its run token, its task, the active frame and the selected layer are
// still the ones it started with; one that fails or is outdated leaves the image shown. Each
// render that is not followed up tells a painted-mask recomposition how its overlay half went.

#include <algorithm>
#include <exception>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/rendering/MaskOverlayRenderInputs.h"
#include "app/workspace/rendering/RangeMaskGuide.h"

namespace quessel {

namespace {

const brisane::MaskLayer* layerWithID(const brisane::NegativeConversionRecipe& recipe, const brisane::Uuid& id)
{
    auto layer = std::ranges::find_if(recipe.maskLayers, [&](const brisane::MaskLayer& each) { return each.id == id; });
    return layer == recipe.maskLayers.end() ? nullptr : &*layer;
}

}  // namespace

void WorkspaceModel::clearMaskOverlay()
{
    if (state_->maskOverlayTask)
        setMaskOverlayTask(std::nullopt);
    if (state_->maskOverlayFollowUpQueued)
        setMaskOverlayFollowUpQueued(false);
    if (!state_->maskOverlayImage.isNull())
        setMaskOverlayImage(brisane::Image());
}

void WorkspaceModel::renderMaskOverlay()
{
    const std::optional<brisane::Uuid> active = state_->activeJobID;
    if (!state_->maskOverlayVisible) {
        const std::optional<brisane::Uuid> token =
            active ? currentBrushRecompositionToken(*active) : std::optional<brisane::Uuid>();
        clearMaskOverlay();
        brushRecompositionOverlayFinished(token, true);
        return;
    }

    const brisane::NegativeConversionJob* frame = active ? job(*active) : nullptr;
    const std::optional<brisane::Uuid> layerID = state_->selectedMaskLayerID;
    const brisane::MaskLayer* layer = frame && layerID ? layerWithID(frame->recipe, *layerID) : nullptr;
    const auto preview = frame ? state_->sourcePreviews.find(*active) : state_->sourcePreviews.end();
    if (state_->activeTool != Tool::mask || !layer || preview == state_->sourcePreviews.end()
        || preview->second.isNull()) {
        clearMaskOverlay();
        clearBrushRecomposition();
        return;
    }

    const std::optional<RangeMaskGuideCache>& cachedGuide = state_->rangeMaskFullGuideCache;
    const RangeMaskGuideCache* guide = cachedGuide && cachedGuide->jobID == *active
                                               && cachedGuide->key == rangeGuideKey(frame->recipe)
                                           ? &*cachedGuide
                                           : nullptr;
    if (!guide && rangeMaskSessionActive() && rangesNeedTheGuide(frame->recipe)) {
        clearMaskOverlay();
        clearBrushRecomposition();
        requestRender(false);  // the pass makes the guide, and the overlay is refreshed after it
        return;
    }

    MaskOverlayRenderInputs inputs;
    inputs.engine = state_->engine;
    inputs.layer = *layer;
    inputs.recipe = frame->recipe;
    inputs.source = guide ? guide->source : preview->second;
    if (guide)
        inputs.recipe.spots = guide->pipelineRecipe.spots;
    if (guide && guide->analysis) {
        inputs.analysis = guide->analysis;
    } else if (auto analysis = state_->analyses.find(*active); analysis != state_->analyses.end()) {
        inputs.analysis = analysis->second;
    }
    inputs.frame = *active;
    inputs.layerID = *layerID;
    requestSegmentation(inputs.frame, inputs.recipe);
    inputs.componentMasks = cachedComponentMasks(inputs.frame, inputs.recipe);
    if (state_->showsAnalysisBoundary || state_->densityInsetDragActive) {
        inputs.recipe.cropRect.reset();  // the overlay covers the whole uncropped frame
        inputs.recipe.straightenDegrees = 0;
    }
    inputs.recompositionToken = currentBrushRecompositionToken(inputs.frame);
    inputs.runToken = state_->maskOverlayRunToken;
    setMaskOverlayTask(tasks_->start(runMaskOverlayRender(std::move(inputs))));
}

Task<void> WorkspaceModel::runMaskOverlayRender(MaskOverlayRenderInputs inputs)
{
    std::optional<brisane::Image> image;
    try {
        auto render = [engine = inputs.engine, layer = inputs.layer, recipe = inputs.recipe, source = inputs.source,
                       analysis = inputs.analysis, masks = inputs.componentMasks,
                       token = thisTask::cancellationToken()] {
            return engine->renderMaskPreview(layer, recipe, source, analysis, masks, token);
        };
        image = co_await onWorker(WorkerLane::interactive, std::move(render));
    } catch (const std::exception&) {
        image.reset();  // not shown: the overlay keeps what it shows
    }
    if (inputs.runToken != state_->maskOverlayRunToken)
        co_return;  // whoever changed the token dropped this task
    setMaskOverlayTask(std::nullopt);
    const bool publishes = image && !image->isNull() && !thisTask::isCancelled()
                           && state_->activeJobID == inputs.frame && state_->selectedMaskLayerID == inputs.layerID;
    if (publishes)
        setMaskOverlayImage(*image);
    if (state_->maskOverlayFollowUpQueued) {
        setMaskOverlayFollowUpQueued(false);
        renderMaskOverlay();  // the follow-up tells the recomposition
        co_return;
    }
    brushRecompositionOverlayFinished(inputs.recompositionToken, publishes);
}

}  // namespace quessel
