#include "support/workspace/ModelTestBench.h"

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/rendering/PreviewRetouchQueues.h"

namespace quessel::test {

ModelTestBench::ModelTestBench() = default;

// Work the model handed to a fake service's own queue (a save, a removal of the workspace file)
// may still be running; it posts to the scheduler when it ends. The queues are drained and the
// posts run before the scheduler, a member of this bench, goes.
ModelTestBench::~ModelTestBench()
{
    model_.reset();
    // A held retouching call ends with its cancellation; its queue has posted its end after.
    retouching->releaseAll();
    for (PreviewRetouchLane lane : {PreviewRetouchLane::denoiseProxy, PreviewRetouchLane::denoiseFull,
                                    PreviewRetouchLane::sharpen})
        previewRetouchQueue(lane).sync([] {});
    workspaceStore->queue().sync([] {});
    bookmarks->queue().sync([] {});
    scheduler.runUntilIdle();
}

ModelEnvironment ModelTestBench::environment()
{
    ModelEnvironment environment;
    environment.runtime = &runtime;
    // The scheduler's wall clock moves with its virtual time; the scheduler outlives the model.
    environment.wallClock = std::shared_ptr<const WallClock>(std::shared_ptr<void>(), &scheduler.wallClock());
    environment.imageLoader = imageLoader;
    environment.engine = engine;
    environment.thumbnailEngine = thumbnailEngine;
    environment.exporter = exporter;
    environment.retouchModels = retouchModels;
    environment.retouching = retouching;
    environment.modelWarmup = modelWarmup;
    environment.segmentation = segmentation;
    environment.workspaceStore = workspaceStore;
    environment.bookmarks = bookmarks;
    environment.thumbnailAnalysisStore = thumbnailAnalysisStore;
    environment.preferences = preferences;
    environment.filmBaseLibrary = filmBaseLibrary;
    environment.host = host;
    return environment;
}

WorkspaceModel& ModelTestBench::makeModel()
{
    if (!model_) {
        model_ = std::make_unique<WorkspaceModel>(environment());
        WorkspaceModel& model = *model_;
        scheduler.runUntil([&model] {
            return model.healModelLoadFinished() && model.denoiseModelLoadFinished() && model.sharpenModelLoadFinished();
        });
        if (!keepIdlePrewarm)
            stopIdlePrewarm(model, scheduler);
        scheduler.runUntilIdle();
    }
    return *model_;
}

std::size_t ModelTestBench::unfinishedTasksBesidesSaving() const
{
    return test::unfinishedTasksBesidesSaving(*model_);
}

brisane::Uuid ModelTestBench::addFrame(const std::filesystem::path& source, std::optional<std::filesystem::path> raw)
{
    brisane::NegativeConversionJob job(source, std::move(raw));
    brisane::Uuid id = job.id();
    model_->modifyJobs([&job](WorkspaceModel::FrameList& jobs) { jobs.push_back(std::move(job)); });
    return id;
}

void stopIdlePrewarm(WorkspaceModel& model, ManualScheduler& scheduler)
{
    if (model.prewarmTask())
        model.prewarmTask()->cancel();
    scheduler.runUntilIdle();
}

std::size_t unfinishedTasksBesidesSaving(const WorkspaceModel& model)
{
    const auto& save = model.persistTask();
    const std::size_t waitingSave = save && !save->isDone() ? 1 : 0;
    return model.tasks().unfinishedTaskCount() - waitingSave;
}

}  // namespace quessel::test
