// The people selection shown over the frame while the chooser is open: the selection mask
// rendered through the engine's mask preview as a layer of its own that is never stored. Each
// preview takes the overlay's next run token, so a newer preview or any other overlay render
// makes an older one's image void; it is shown only while its session is still open.

#include <exception>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/WorkerCall.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/segmentation/PersonRegionStep.h"

namespace quessel {

void WorkspaceModel::renderPeopleSelectionPreview(const brisane::Image& mask, const brisane::Uuid& sessionID,
                                                  const brisane::Uuid& frame)
{
    const brisane::NegativeConversionJob* found = job(frame);
    const auto source = state_->sourcePreviews.find(frame);
    if (!found || source == state_->sourcePreviews.end() || source->second.isNull()) {
        setMaskOverlayImage(mask);  // the bare selection
        return;
    }
    cancelMaskOverlay();

    PeopleSelectionPreviewInputs inputs;
    inputs.engine = state_->engine;
    inputs.runToken = state_->maskOverlayRunToken;
    inputs.sessionID = sessionID;
    brisane::MaskComponent component(brisane::MaskKind::person);
    inputs.componentMasks[component.id] = mask;
    inputs.layer = brisane::MaskLayer("People Region Preview");
    inputs.layer.components = {component};
    inputs.recipe = found->recipe;
    if (state_->showsAnalysisBoundary || state_->densityInsetDragActive) {
        inputs.recipe.cropRect.reset();  // the uncropped frame
        inputs.recipe.straightenDegrees = 0;
    }
    inputs.source = source->second;
    if (const auto analysis = state_->analyses.find(frame); analysis != state_->analyses.end())
        inputs.analysis = analysis->second;
    setMaskOverlayTask(tasks_->start(runPeopleSelectionPreview(std::move(inputs))));
}

Task<void> WorkspaceModel::runPeopleSelectionPreview(PeopleSelectionPreviewInputs inputs)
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
        image.reset();  // counts as no image
    }
    if (inputs.runToken != state_->maskOverlayRunToken)
        co_return;  // a newer overlay render took over
    setMaskOverlayTask(std::nullopt);
    if (image && !image->isNull() && !thisTask::isCancelled() && state_->semanticMaskEditing
        && state_->semanticMaskEditing->id == inputs.sessionID)
        setMaskOverlayImage(*image);
}

}  // namespace quessel
