#include "app/canvas/CanvasHints.h"

#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

std::optional<std::vector<CanvasHint>> canvasHints(const WorkspaceModel& model)
{
    using Tool = WorkspaceModel::Tool;
    const std::optional<Tool>& tool = model.activeTool();
    if (!tool)
        return std::nullopt;
    switch (*tool) {
    case Tool::filmBase: return filmBaseHints(model);
    case Tool::detail: return detailHints();
    case Tool::crop: return cropHints(model);
    case Tool::whiteBalance: return whiteBalanceHints(model);
    case Tool::brush: return healHints(model);
    case Tool::mask: return maskHints(model);
    }
    return std::vector<CanvasHint>{};
}

std::vector<CanvasHint> detailHints()
{
    return {CanvasHint::plain("Click the image to sample there: an eye, a face, fine detail")};
}

}  // namespace quessel
