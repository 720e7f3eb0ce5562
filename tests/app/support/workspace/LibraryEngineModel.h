#pragma once

#include <filesystem>
#include <memory>

#include "Brisane/platform/Uuid.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/WorkspaceModel.h"
#include "support/ManualScheduler.h"

namespace quessel {
class ExporterPort;
class SegmentationPort;
}  // namespace quessel

namespace quessel::test {

// A model over the library's real loader and engines, every other service a fake, on a manual
// scheduler whose virtual clock is the model's wall clock: for end-to-end runs of the model's
// actions through real pixels without stores, bookmarks or a window.
class LibraryEngineModel {
public:
    // The segmentation port is a FakeSegmentation and the exporter a FakeExporter unless one is
    // given (the library's writers, for files an export test reads back).
    explicit LibraryEngineModel(std::shared_ptr<SegmentationPort> segmentation = nullptr,
                                std::shared_ptr<ExporterPort> exporter = nullptr);
    ~LibraryEngineModel();

    // Appends a frame for `source` to the queue.
    brisane::Uuid addFrame(const std::filesystem::path& source);
    // Runs until every task the model started has ended (the waiting save aside).
    bool settle();
    // The same while the virtual clock moves on, 50 ms a round: a render after an edit waits out
    // its debounce on that clock, and the render cycle starts that timer only once the render in
    // flight has come back from the engine, so settle(), which holds the clock still, would not
    // see it end.
    bool settleWithTheClockRunning();

    ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{2, 2}};
    std::unique_ptr<WorkspaceModel> model;
};

// Runs `model` on `scheduler` until every task it started has ended (the waiting save aside),
// the virtual clock moving on 50 ms a round while the engine works on real threads; gives up
// only when the work hangs (tests/support/HangWatch.h), never for slow work: a model's pass on a
// loaded machine can take longer than the hang backstop.
bool settleWithTheClockRunning(ManualScheduler& scheduler, WorkspaceModel& model);

}  // namespace quessel::test
