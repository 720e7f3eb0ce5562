#pragma once

// The toolbar's decision tables: whether the zoom control shows, whether it is the fixed "Fit"
// box and its help; whether the render meter shows; the rotate buttons' waiting help. Qt-free.

#include <cstddef>
#include <optional>

#include "app/workspace/WorkspaceModel.h"

namespace quessel {

struct ZoomControlState {
    bool present = true;
    // Crop and Split always show the fitted image: the control is replaced by a "Fit" box and writes nothing.
    bool fixedFit = false;
    const char* help = "";
};

ZoomControlState zoomControlState(std::optional<WorkspaceModel::Tool> tool, WorkspaceModel::PreviewMode mode);

// The render meter stands for a preview update while no first conversion is tracked.
bool showsRenderMeter(bool isRendering, bool tracksConversionProgress, bool hasRenderMeter);

// The rotate buttons' help while the target frames wait for a film base.
const char* rotateWaitingHelp(std::size_t selectedFrames);

}  // namespace quessel
