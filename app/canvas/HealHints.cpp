// The heal tool's row of the hint bar: the heal model's one-time preparation, else the strokes
// still being applied, else nothing.

#include "app/canvas/CanvasHints.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

std::vector<CanvasHint> healHints(const WorkspaceModel& model)
{
    if (model.healBundled() && !model.healModelLoadFinished())
        return {CanvasHint::healPreparationMeter(), CanvasHint::plain("Preparing healing…")};
    if (model.pendingHealStrokeCount() >= 1)
        return {CanvasHint::plain("Applying heal…")};
    return {};
}

}  // namespace quessel
