/*
 * Builds a workspace model over the library's real loader, engines, retouching and warmup, with
 * fakes for the remaining services, and drives it from a manual scheduler. The constructor runs
 * the three model loads to their end and stops the idle prewarm, so a test starts from a quiet
 * model. Tests then add frames and settle the model, with the virtual clock held still or moving
 * on; the destructor ends the model while its scheduler and runtime still exist.
 */
#include "support/workspace/LibraryEngineModel.h"

#include <chrono>
#include <thread>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "support/workspace/ModelTestBench.h"
#include "app/workspace/services/LibraryServices.h"
#include "support/workspace/FakeModelHost.h"
#include "support/workspace/FakeSegmentation.h"
#include "support/workspace/FakeServices.h"
#include "support/workspace/ModelEnd.h"
#include "tests/support/HangWatch.h"

namespace quessel::test {

LibraryEngineModel::LibraryEngineModel(std::shared_ptr<SegmentationPort> segmentation,
                                       std::shared_ptr<ExporterPort> exporter)
{
    ModelEnvironment environment;
    environment.runtime = &runtime;
    // An aliasing pointer with an empty owner: it points at the scheduler's clock without owning
    // it, so the scheduler must outlive the model.
    environment.wallClock = std::shared_ptr<const WallClock>(std::shared_ptr<void>(), &scheduler.wallClock());
    environment.imageLoader = makeLibraryImageLoader();
    environment.engine = makeLibraryEngine();
    environment.thumbnailEngine = makeLibraryEngine();
    environment.exporter = exporter ? std::move(exporter) : std::make_shared<FakeExporter>();
    environment.retouchModels = std::make_shared<FakeRetouchModels>();
    environment.retouching = makeLibraryRetouching();
    environment.modelWarmup = makeOnnxModelWarmup({});
    environment.segmentation = segmentation ? std::move(segmentation) : std::make_shared<FakeSegmentation>();
    environment.workspaceStore = std::make_shared<FakeWorkspaceStore>();
    environment.bookmarks = std::make_shared<FakeBookmarks>();
    environment.thumbnailAnalysisStore = std::make_shared<FakeThumbnailAnalysisStore>();
    environment.preferences = std::make_shared<FakePreferences>();
    environment.filmBaseLibrary = std::make_shared<FakeFilmBaseLibrary>();
    environment.host = std::make_shared<FakeModelHost>();
    model = std::make_unique<WorkspaceModel>(environment);
    scheduler.runUntil([this] {
        return model->healModelLoadFinished() && model->denoiseModelLoadFinished() && model->sharpenModelLoadFinished();
    });
    // A prewarm left waiting would keep the unfinished task count above zero, and settling waits
    // for zero.
    stopIdlePrewarm(*model, scheduler);
    scheduler.runUntilIdle();
}

LibraryEngineModel::~LibraryEngineModel()
{
    endModelAsTheQuitDoes(scheduler, model);
}

brisane::Uuid LibraryEngineModel::addFrame(const std::filesystem::path& source)
{
    brisane::NegativeConversionJob job(source);
    // The id is read first because the job is moved into the queue below.
    const brisane::Uuid id = job.id();
    model->modifyJobs([&job](WorkspaceModel::FrameList& jobs) { jobs.push_back(std::move(job)); });
    return id;
}

bool LibraryEngineModel::settle()
{
    return scheduler.runUntil([this] { return unfinishedTasksBesidesSaving(*model) == 0; });
}

bool LibraryEngineModel::settleWithTheClockRunning()
{
    return test::settleWithTheClockRunning(scheduler, *model);
}

bool settleWithTheClockRunning(ManualScheduler& scheduler, WorkspaceModel& model)
{
    using namespace std::chrono_literals;
    HangWatch hang;
    for (;;) {
        scheduler.runUntilIdle();
        // Looked at before the hang check, so work that ends in the last round still counts as
        // settled.
        if (unfinishedTasksBesidesSaving(model) == 0)
            return true;
        if (hang.hung())
            return false;
        // Twenty rounds move the virtual clock by one second but sleep for only about 200 ms of
        // real time.
        scheduler.advance(50ms);
        std::this_thread::sleep_for(10ms);  // the engine works on real threads
    }
}

}  // namespace quessel::test
