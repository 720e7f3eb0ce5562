// A frame's film base when its source changes. Not built yet: each member notes its call.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::clearFilmBaseIfInputSourceChanged(const brisane::Uuid& frame, brisane::NegativeConversionRecipe&)
{
    noteNotYetBuilt("clearFilmBaseIfInputSourceChanged(frame: " + callDescription::of(frame) + ")");
}

void WorkspaceModel::replaceJobRecipe(std::size_t index)
{
    noteNotYetBuilt("replaceJobRecipe(index: " + callDescription::of(index) + ")");
}

}  // namespace quessel
