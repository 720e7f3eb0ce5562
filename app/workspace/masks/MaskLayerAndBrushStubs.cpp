// Brush painting: Paint and Erase and recording strokes, declared for the brush layer; not built
// yet. Each body notes its call.

#include "app/platform/Task.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

void WorkspaceModel::setBrushPaintMode(brisane::MaskCombineMode)
{
    noteNotYetBuilt("setBrushPaintMode()");
}

void WorkspaceModel::paintBrushStroke(const std::vector<brisane::Point>&, double)
{
    noteNotYetBuilt("paintBrushStroke()");
}

}  // namespace quessel
