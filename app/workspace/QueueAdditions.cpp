// Adding frames to the queue. Not built yet: the member notes its call.

#include "app/workspace/CallDescription.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

void WorkspaceModel::addToQueue(std::vector<std::filesystem::path> urls, bool focus)
{
    std::string described;
    for (const std::filesystem::path& url : urls)
        described += (described.empty() ? "" : ", ") + callDescription::of(url);
    noteNotYetBuilt("addToQueue(urls: [" + described + "], focus: " + callDescription::of(focus) + ")");
}

}  // namespace quessel
