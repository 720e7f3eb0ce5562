#pragma once

#include <filesystem>
#include <memory>

#include "Brisane/platform/Uuid.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/WorkspaceModel.h"
#include "support/ManualScheduler.h"

namespace quessel::test {

// A model over the library's real loader and engines, every other service a fake, on a manual
// scheduler whose virtual clock is the model's wall clock: for end-to-end runs of the model's
// actions through real pixels without stores, bookmarks or a window.
class LibraryEngineModel {
public:
    LibraryEngineModel();
    ~LibraryEngineModel();

    // Appends a frame for `source` to the queue.
    brisane::Uuid addFrame(const std::filesystem::path& source);
    // Runs until every task the model started has ended (the waiting save aside).
    bool settle();

    ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{2, 2}};
    std::unique_ptr<WorkspaceModel> model;
};

}  // namespace quessel::test
