#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "app/platform/Task.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

// The alert of written positives that no application took: it names the files and the folder
// they were written in, why they stay unopened (no application opens them, or the chosen one
// could not be started). The files share one folder, the run's; there is at least one.
ModelHost::Alert positivesNotOpenedAlert(const std::vector<std::filesystem::path>& files, bool applicationChosen);

// Shows that alert until it is closed. Main thread.
Task<void> tellPositivesNotOpened(std::shared_ptr<ModelHost> host, std::vector<std::filesystem::path> files,
                                  bool applicationChosen);

}  // namespace quessel
