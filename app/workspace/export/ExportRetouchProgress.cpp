// Progress of the export's retouching and the two model steps it makes itself. The library
// reports from its queues; each report reaches the frame's meter as a step of its own on the
// main thread, posted before the run's result is, so it is never later than the stage it
// belongs to, and dropped once the export of the frame has ended. While the export waits for a
// preview task, a follower shows that task's progress, polled every 0.25 s until cancelled.

#include <chrono>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/retouch/DenoisePass.h"
#include "app/platform/Scheduler.h"
#include "app/platform/TaskRuntime.h"
#include "app/platform/Tasks.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportFrameRun.h"
#include "app/workspace/rendering/RetouchCalls.h"

namespace quessel {

namespace {

constexpr std::chrono::milliseconds followerPollInterval{250};

}  // namespace

std::function<void(double)> WorkspaceModel::makeExportProgressHandler(brisane::ExportStage stage,
                                                                      std::shared_ptr<ExportFrameRun> run)
{
    Scheduler& scheduler = environment_->runtime->scheduler();
    std::weak_ptr<ExportFrameRun> weakRun = run;
    return [&scheduler, weakRun, stage](double fraction) {
        scheduler.post([weakRun, stage, fraction] {
            if (std::shared_ptr<ExportFrameRun> live = weakRun.lock(); live && !live->progressClosed)
                live->meter.report(stage, fraction, live->weightOf(stage));
        });
    };
}

Task<void> WorkspaceModel::followPreviewDenoiseProgress(std::shared_ptr<ExportFrameRun> run)
{
    while (!thisTask::isCancelled()) {
        if (state_->denoiseFullProgress)
            run->meter.report(brisane::ExportStage::denoising, *state_->denoiseFullProgress, run->denoiseWeight);
        co_await sleepFor(followerPollInterval);
    }
}

Task<void> WorkspaceModel::followPreviewSharpenProgress(std::shared_ptr<ExportFrameRun> run)
{
    while (!thisTask::isCancelled()) {
        if (state_->sharpenFullProgress)
            run->meter.report(brisane::ExportStage::sharpening, *state_->sharpenFullProgress, run->sharpenWeight);
        co_await sleepFor(followerPollInterval);
    }
}

Task<brisane::Image> WorkspaceModel::exportDenoiseBlend(brisane::Image image, brisane::Image denoised,
                                                        brisane::NegativeConversionJob job)
{
    co_return co_await retouchCalls::blended(environment_->retouching, std::move(image), std::move(denoised),
                                             job.recipe.denoiseAmount,
                                             retouchCalls::denoiseBlendMode(job.recipe.denoiseChromaOnly));
}

Task<brisane::Image> WorkspaceModel::exportSharpenModelRun(std::shared_ptr<brisane::DenoisePass> pass,
                                                           brisane::Image positive, std::shared_ptr<ExportFrameRun> run)
{
    co_return co_await retouchCalls::processedImage(environment_->retouching, std::move(pass), std::move(positive),
                                                    makeExportProgressHandler(brisane::ExportStage::sharpening, run));
}

}  // namespace quessel
