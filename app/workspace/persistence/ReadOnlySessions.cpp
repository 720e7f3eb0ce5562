// Restore notices and read-only sessions. Not built yet: each member notes its call;
// readOnlyWorkspaceEntries answers no entries.

#include "app/workspace/CallDescription.h"
#include "app/workspace/QueueValueTypes.h"

namespace quessel {

WorkspaceModel::ReadOnlyWorkspaceEntries WorkspaceModel::readOnlyWorkspaceEntries() const
{
    noteNotYetBuilt("readOnlyWorkspaceEntries()");
    return {};
}

void WorkspaceModel::showUnreadableWorkspaceAlert(const std::filesystem::path& original,
                                                  const std::optional<std::filesystem::path>& kept)
{
    noteNotYetBuilt("showUnreadableWorkspaceAlert(original: " + callDescription::of(original)
                    + ", kept: " + callDescription::of(kept) + ")");
}

void WorkspaceModel::announceNewerWorkspace()
{
    noteNotYetBuilt("announceNewerWorkspace()");
}

void WorkspaceModel::postRestoreNotices()
{
    noteNotYetBuilt("postRestoreNotices()");
}

}  // namespace quessel
