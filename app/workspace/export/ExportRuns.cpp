// Export runs. Not built yet: the member notes its call.

#include "app/platform/Task.h"
#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

Task<void> WorkspaceModel::exportAndOpenPositives(FrameIDList frames, std::filesystem::path folder,
                                                  std::optional<std::filesystem::path> application)
{
    noteNotYetBuilt("exportAndOpenPositives(frames: " + callDescription::of(frames.size())
                    + ", folder: " + callDescription::of(folder) + ", application: " + callDescription::of(application)
                    + ")");
    co_return;
}

}  // namespace quessel
