#pragma once

// What the canvas shows for the active frame: which view holds the image and which
// placeholder text stands in for a missing one. Qt-free decision tables for the views.

#include <optional>

#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

enum class CanvasView {
    fitted,      // the frame fitted into the canvas, also for Split and the crop tool
    actualSize,  // one image pixel per device pixel, scrollable
    healZoom,    // the heal tool's own zoom (filled by the heal tool)
};

CanvasView canvasView(bool hasActiveFrame, std::optional<WorkspaceModel::Tool> tool, WorkspaceModel::PreviewMode mode,
                      WorkspaceModel::ZoomMode zoom);

enum class CanvasPlaceholder { none, noImageSelected, loading, rendering };

// The images the active frame has now.
struct CanvasImagePresence {
    bool hasActiveFrame = false;
    bool hasSource = false;
    bool hasPositive = false;
    bool failed = false;
};

// The text shown in place of the image (none when an image shows, or when only the failure
// notice is to be shown).
CanvasPlaceholder canvasPlaceholder(CanvasView view, WorkspaceModel::PreviewMode mode, const CanvasImagePresence& images);

// Which image a scroll view shows and which one gives it its size.
enum class CanvasImageRole { none, source, positive };
struct ScrollViewImages {
    CanvasImageRole shown = CanvasImageRole::none;
    CanvasImageRole size = CanvasImageRole::none;
};
ScrollViewImages scrollViewImages(WorkspaceModel::PreviewMode mode, const CanvasImagePresence& images);

// The image drawn by the fitted view outside Split, and the one whose size gives its rectangle.
ScrollViewImages fittedViewImages(WorkspaceModel::PreviewMode mode, const CanvasImagePresence& images);

// The placeholder text, or nothing.
const char* placeholderText(CanvasPlaceholder placeholder);

}  // namespace quessel
