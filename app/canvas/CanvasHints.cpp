/*
 * Chooses the hint row for the active tool and supplies the detail tool's row. Nothing is kept
 * between calls, so the answer follows the model as it is at the call.
 */
#include "app/canvas/CanvasHints.h"

#include "app/canvas/ActiveFrameImages.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

std::optional<std::vector<CanvasHint>> canvasHints(const WorkspaceModel& model)
{
    using Tool = WorkspaceModel::Tool;
    const std::optional<Tool>& tool = model.activeTool();
    // Not the same as an empty list: CanvasHintBar hides itself on nullopt but stays as an empty
    // band on an empty list.
    if (!tool)
        return std::nullopt;
    switch (*tool) {
    case Tool::filmBase: return filmBaseHints(model);
    case Tool::detail: return detailHints(model);
    case Tool::crop: return cropHints(model);
    case Tool::whiteBalance: return whiteBalanceHints(model);
    case Tool::brush: return healHints(model);
    case Tool::mask: return maskHints(model);
    }
    // A tool value without a case gets the empty band.
    return std::vector<CanvasHint>{};
}

CanvasHint samplingNeedsFitHint()
{
    return CanvasHint::plain("Sampling works in Fit. Choose Fit to click the image.");
}

std::vector<CanvasHint> detailHints(const WorkspaceModel& model)
{
    if (!showsFittedView(model))
        return {samplingNeedsFitHint()};
    return {CanvasHint::plain("Click the image to sample there: an eye, a face, fine detail")};
}

}  // namespace quessel
