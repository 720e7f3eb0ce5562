/*
 * Steps the mask brush's feather or radius by reading the present value from the model and writing
 * a clamped one back.
 */
#include "app/workspace/masks/BrushSizeKeys.h"

#include <algorithm>

#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

bool stepMaskBrushSize(WorkspaceModel& model, int direction, bool feather)
{
    if (model.activeTool() != WorkspaceModel::Tool::mask || !model.activeBrushTarget())
        return false;
    if (feather) {
        model.setMaskBrushFeather(std::clamp(model.maskBrushFeather() + 0.05 * direction, 0.0, 1.0));
        return true;
    }
    const double radius = model.maskBrushRadius();
    // At radius 50 the step is 6; below about 8.3 the floor of 1 takes over.
    const double step = std::max(0.12 * radius, 1.0);
    model.setMaskBrushRadius(std::clamp(radius + step * direction, 4.0, 60.0));
    return true;
}

}  // namespace quessel
