/*
 * Gathers the active frame's images from the workspace model and derives from them which image
 * sizes the fitted view and whether a tool's layer shows. activeFrameImages takes the snapshot,
 * presence reduces it to flags for the decision tables of CanvasContent, and image turns the role
 * they choose back into a picture.
 */
#include "app/canvas/ActiveFrameImages.h"

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

namespace {

brisane::Image entry(const WorkspaceModel::ImagesByFrame& images, const brisane::Uuid& frame)
{
    const auto found = images.find(frame);
    return found == images.end() ? brisane::Image() : found->second;
}

}  // namespace

CanvasImagePresence ActiveFrameImages::presence() const
{
    return {hasActiveFrame, !source.isNull(), !positive.isNull(), failure.has_value()};
}

const brisane::Image& ActiveFrameImages::image(CanvasImageRole role) const
{
    static const brisane::Image none;
    switch (role) {
    case CanvasImageRole::source: return source;
    case CanvasImageRole::positive: return positive;
    case CanvasImageRole::none: break;
    }
    return none;
}

ActiveFrameImages activeFrameImages(const WorkspaceModel& model)
{
    ActiveFrameImages images;
    const brisane::NegativeConversionJob* job = model.activeJob();
    if (!job)
        return images;
    images.hasActiveFrame = true;
    images.source = entry(model.displaySourcePreviews(), job->id());
    // A missing entry comes back as a null image, so a frame absent from the display previews and
    // one stored there as null both fall back here.
    if (images.source.isNull())
        images.source = entry(model.sourcePreviews(), job->id());
    images.positive = entry(model.renderedPreviews(), job->id());
    if (const auto* failure = job->previewState.failure())
        images.failure = failure->message;
    return images;
}

// The result refers into images or to the static null image, so images must outlive it; a
// temporary argument would leave the reference dangling.
const brisane::Image& fittedSizingImage(const ActiveFrameImages& images, WorkspaceModel::PreviewMode mode)
{
    if (mode == WorkspaceModel::PreviewMode::split)
        return images.source.isNull() ? images.positive : images.source;
    return images.image(fittedViewImages(mode, images.presence()).size);
}

bool showsFittedView(const WorkspaceModel& model)
{
    return canvasView(model.activeJob() != nullptr, model.activeTool(), model.previewMode(), model.zoomMode())
        == CanvasView::fitted;
}

bool fittedToolLayerShows(const WorkspaceModel& model, WorkspaceModel::Tool tool)
{
    // Tested first, so that a tool that is not active costs no gathering of images.
    if (model.activeTool() != tool)
        return false;
    const ActiveFrameImages images = activeFrameImages(model);
    if (!images.hasActiveFrame || !showsFittedView(model))
        return false;
    return !fittedSizingImage(images, model.previewMode()).isNull();
}

}  // namespace quessel
