#pragma once

// A WorkspaceModel over fakes of every service, on the manual scheduler's virtual time:
//
//   ModelTestBench bench;
//   bench.preferences->values["healFillMode"] = "model";   // set the services up first
//   WorkspaceModel& model = bench.makeModel();
//   brisane::Uuid frame = bench.addFrame("/scans/a.tif");
//   bench.scheduler.advance(4s);                          // timers of the notices fire
//
// The model ends before the runtime and the scheduler.

#include <filesystem>
#include <memory>

#include "Brisane/platform/Uuid.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModel.h"
#include "support/ManualScheduler.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/FakeRetouching.h"
#include "support/workspace/FakeSegmentation.h"
#include "support/workspace/FakeServices.h"

namespace quessel::test {

class ModelTestBench {
public:
    ModelTestBench();
    ~ModelTestBench();

    ManualScheduler scheduler;
    TaskRuntime runtime{scheduler, WorkerPoolSizes{1, 1}};

    std::shared_ptr<FakeImageLoader> imageLoader = std::make_shared<FakeImageLoader>();
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::shared_ptr<FakeEngine> thumbnailEngine = std::make_shared<FakeEngine>();
    std::shared_ptr<FakeExporter> exporter = std::make_shared<FakeExporter>();
    std::shared_ptr<FakeRetouchModels> retouchModels = std::make_shared<FakeRetouchModels>();
    std::shared_ptr<FakeRetouching> retouching = std::make_shared<FakeRetouching>();
    std::shared_ptr<FakeModelWarmup> modelWarmup = std::make_shared<FakeModelWarmup>();
    std::shared_ptr<FakeSegmentation> segmentation = std::make_shared<FakeSegmentation>();
    std::shared_ptr<FakeWorkspaceStore> workspaceStore = std::make_shared<FakeWorkspaceStore>();
    std::shared_ptr<FakeBookmarks> bookmarks = std::make_shared<FakeBookmarks>();
    std::shared_ptr<FakeThumbnailAnalysisStore> thumbnailAnalysisStore = std::make_shared<FakeThumbnailAnalysisStore>();
    std::shared_ptr<FakePreferences> preferences = std::make_shared<FakePreferences>();
    std::shared_ptr<FakeFilmBaseLibrary> filmBaseLibrary = std::make_shared<FakeFilmBaseLibrary>();
    std::shared_ptr<FakeModelHost> host = std::make_shared<FakeModelHost>();
    bool keepIdlePrewarm = false;

    // The fakes above, the runtime and the scheduler's wall clock.
    ModelEnvironment environment();
    // Makes the model (once) and runs the steps its construction queued, with the three
    // model loads to their end, so that a test starts from a settled model. Its idle prewarm
    // is stopped unless `keepIdlePrewarm` is set (it would wait for quiet periods for good).
    WorkspaceModel& makeModel();
    WorkspaceModel& model() { return *model_; }

    // The model's unfinished tasks, not counting a debounced save still waiting.
    std::size_t unfinishedTasksBesidesSaving() const;

    // Appends a frame of `source` (and `raw`) to the queue; returns its id.
    brisane::Uuid addFrame(const std::filesystem::path& source,
                           std::optional<std::filesystem::path> raw = std::nullopt);

private:
    std::unique_ptr<WorkspaceModel> model_;
};

// Stops the model's idle prewarm and lets it end, for tests that wait until every task ended.
void stopIdlePrewarm(WorkspaceModel& model, ManualScheduler& scheduler);

// The model's unfinished tasks, not counting a debounced save still waiting.
std::size_t unfinishedTasksBesidesSaving(const WorkspaceModel& model);

}  // namespace quessel::test
