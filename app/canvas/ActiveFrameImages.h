#pragma once

#include <optional>
#include <string>

#include "Brisane/platform/Image.h"
#include "app/canvas/CanvasContent.h"

namespace quessel {

class WorkspaceModel;

// The active frame's images by role: the source (its display version when the model has one)
// and the positive (its published preview), with the conversion's failure message.
struct ActiveFrameImages {
    bool hasActiveFrame = false;
    brisane::Image source;
    brisane::Image positive;
    std::optional<std::string> failure;

    CanvasImagePresence presence() const;
    // The image of a role; the null image for none.
    const brisane::Image& image(CanvasImageRole role) const;
};

ActiveFrameImages activeFrameImages(const WorkspaceModel& model);

// The image whose size gives the fitted rectangle R of the on-image tools, as the fitted view
// chooses it (the source in Split, else the image the view sizes by); null for none.
const brisane::Image& fittedSizingImage(const ActiveFrameImages& images, WorkspaceModel::PreviewMode mode);

// Whether the canvas shows the active frame fitted, the view that holds the on-image layers (not
// the 1:1 view, not the heal tool's zoom).
bool showsFittedView(const WorkspaceModel& model);

// Whether the on-image layer of `tool` shows now: the tool is active and the canvas shows the
// active frame fitted, with an image to size the fitted rectangle R by.
bool fittedToolLayerShows(const WorkspaceModel& model, WorkspaceModel::Tool tool);

}  // namespace quessel
