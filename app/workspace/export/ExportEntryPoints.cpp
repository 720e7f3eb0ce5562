// The export entry points. Not built yet: the member notes its call and answers no folder.

#include "app/platform/Task.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

Task<std::optional<std::filesystem::path>> WorkspaceModel::chooseExportFolder()
{
    noteNotYetBuilt("chooseExportFolder()");
    co_return std::nullopt;
}

}  // namespace quessel
