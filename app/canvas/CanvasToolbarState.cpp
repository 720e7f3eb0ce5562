/*
 * Decides what the canvas toolbar shows from the arguments alone, with no state kept between
 * calls. Split is tested before the crop tool, so its help wins when both hold.
 */
#include "app/canvas/CanvasToolbarState.h"

#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

ZoomControlState zoomControlState(std::optional<WorkspaceModel::Tool> tool, WorkspaceModel::PreviewMode mode)
{
    using Mode = WorkspaceModel::PreviewMode;
    using Tool = WorkspaceModel::Tool;
    // With the brush in Split the control stays present, as the fixed box.
    ZoomControlState state;
    // The heal tool chooses its zoom in its own block.
    state.present = !(tool == Tool::brush && mode != Mode::split);
    state.fixedFit = tool == Tool::crop || mode == Mode::split;
    if (mode == Mode::split)
        state.help = "Fit and 1:1 apply outside Split compare. Split always shows the fitted comparison.";
    else if (tool == Tool::crop)
        state.help = "Crop always shows the fitted image";
    else
        state.help = "Fit to window or 100% (1 image pixel = 1 screen pixel)";
    return state;
}

bool showsRenderMeter(bool isRendering, bool tracksConversionProgress, bool hasRenderMeter)
{
    return isRendering && !tracksConversionProgress && hasRenderMeter;
}

// A selection of zero gets the single-frame sentence too; the plural starts at two.
const char* rotateWaitingHelp(std::size_t selectedFrames)
{
    return selectedFrames >= 2 ? "Some of these frames are waiting for the film base"
                               : "Edits to this frame resume when the film base reaches it.";
}

}  // namespace quessel
