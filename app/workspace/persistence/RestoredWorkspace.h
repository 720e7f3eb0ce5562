#pragma once

// What the restore read from the workspace file, handed as one value to its apply step.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/QueueValueTypes.h"
#include "app/workspace/persistence/PersistedUnreadableJob.h"

namespace quessel {

struct WorkspaceModel::RestoredWorkspace {
    FrameList frames;                          // in saved order, each with a fresh id
    PersonLabelsByFrame personLabels;          // an entry for every restored frame
    AppliedFilmBasesByFrame appliedFilmBases;  // only frames whose mark still has its sample
    FrameIDSet missingSources;                 // frames whose resolved source file is gone
    UnreadableJobs unreadableJobs;             // saved frames this version cannot read
    std::optional<std::string> activeSourcePath;
    // The locations whose access the reading started (resolved bookmarks), in order.
    std::vector<std::filesystem::path> startedAccesses;
};

}  // namespace quessel
