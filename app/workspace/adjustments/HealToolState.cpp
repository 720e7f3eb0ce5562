// The heal tool's state: whether the heal model can be used, the fill mode of new repairs and
// the bracket keys' step of the brush.

#include <algorithm>

#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/HealStrokes.h"
#include "app/workspace/masks/BrushSizeKeys.h"

namespace quessel {

bool healModelUnavailable(const WorkspaceModel& model)
{
    if (model.healAvailable())
        return false;
    if (!model.healBundled())
        return true;
    return model.healModelLoadFinished();  // still loading: it may yet come
}

HealFillMode activeHealFillMode(const WorkspaceModel& model)
{
    return model.activeFrameIsBlackAndWhite() ? model.healFillModeBlackAndWhite() : model.healFillModeColor();
}

void setHealFillMode(WorkspaceModel& model, HealFillMode mode)
{
    if (model.activeFrameIsBlackAndWhite())
        model.setHealFillModeBlackAndWhite(mode);
    else
        model.setHealFillModeColor(mode);
}

bool stepBrushSize(WorkspaceModel& model, int direction, bool feather)
{
    if (model.activeTool() != WorkspaceModel::Tool::brush)
        return stepMaskBrushSize(model, direction, feather);
    if (feather)
        return true;  // the heal brush has no feather: the key is used, nothing changes
    const double radius = model.spotBrushRadius();
    const double step = std::max(0.12 * radius, 1.0);
    model.setSpotBrushRadius(std::clamp(radius + step * direction, 4.0, 60.0));
    return true;
}

}  // namespace quessel
