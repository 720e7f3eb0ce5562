#include "app/canvas/CanvasContent.h"

namespace quessel {

using Mode = WorkspaceModel::PreviewMode;
using Tool = WorkspaceModel::Tool;

CanvasView canvasView(bool hasActiveFrame, std::optional<Tool> tool, Mode mode, WorkspaceModel::ZoomMode zoom)
{
    if (!hasActiveFrame || mode == Mode::split)
        return CanvasView::fitted;
    if (tool == Tool::brush)
        return CanvasView::healZoom;
    // Crop always shows the fitted frame with its overlay. The other tools' layers lie over the
    // fitted frame only: at 1:1 they take no input until the zoom is set back to Fit.
    if (zoom == WorkspaceModel::ZoomMode::actual && tool != Tool::crop)
        return CanvasView::actualSize;
    return CanvasView::fitted;
}

ScrollViewImages scrollViewImages(Mode mode, const CanvasImagePresence& images)
{
    if (mode == Mode::positive && images.hasPositive)
        return {CanvasImageRole::positive, images.hasSource ? CanvasImageRole::source : CanvasImageRole::positive};
    if (!images.hasSource)
        return {};
    return {CanvasImageRole::source, CanvasImageRole::source};
}

ScrollViewImages fittedViewImages(Mode mode, const CanvasImagePresence& images)
{
    const CanvasImageRole source = images.hasSource ? CanvasImageRole::source : CanvasImageRole::none;
    if (mode == Mode::negative)
        return {source, source};
    if (images.hasPositive)
        return {CanvasImageRole::positive, images.hasSource ? CanvasImageRole::source : CanvasImageRole::positive};
    return {source, source};
}

CanvasPlaceholder canvasPlaceholder(CanvasView view, Mode mode, const CanvasImagePresence& images)
{
    if (!images.hasActiveFrame)
        return CanvasPlaceholder::noImageSelected;
    if (view != CanvasView::fitted) {
        const bool usable = scrollViewImages(mode, images).shown != CanvasImageRole::none;
        return usable || images.failed ? CanvasPlaceholder::none : CanvasPlaceholder::rendering;
    }
    switch (mode) {
    case Mode::negative:
        return images.hasSource || images.failed ? CanvasPlaceholder::none : CanvasPlaceholder::loading;
    case Mode::positive:
        return images.hasSource || images.hasPositive || images.failed ? CanvasPlaceholder::none
                                                                       : CanvasPlaceholder::rendering;
    case Mode::split:
        // The negative alone shows without the comparison; without it only a frame whose
        // conversion has not failed says what it waits for.
        if (images.hasSource || images.failed)
            return CanvasPlaceholder::none;
        return images.hasPositive ? CanvasPlaceholder::loading : CanvasPlaceholder::rendering;
    }
    return CanvasPlaceholder::none;
}

const char* placeholderText(CanvasPlaceholder placeholder)
{
    switch (placeholder) {
    case CanvasPlaceholder::none: return nullptr;
    case CanvasPlaceholder::noImageSelected: return "No image selected";
    case CanvasPlaceholder::loading: return "Loading…";
    case CanvasPlaceholder::rendering: return "Rendering…";
    }
    return nullptr;
}

}  // namespace quessel
