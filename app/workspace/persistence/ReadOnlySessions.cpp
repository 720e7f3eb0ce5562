// Restore notices and read-only sessions. Not built yet: the member notes its call and answers
// no entries.

#include "app/workspace/QueueValueTypes.h"

namespace quessel {

WorkspaceModel::ReadOnlyWorkspaceEntries WorkspaceModel::readOnlyWorkspaceEntries() const
{
    noteNotYetBuilt("readOnlyWorkspaceEntries()");
    return {};
}

}  // namespace quessel
