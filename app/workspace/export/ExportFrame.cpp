// The per-frame export: one queued frame, taken as a snapshot, turned into one written file.
// The stages (preparation, render and write) run in turn; the frame's export state follows
// them with a weighted progress, each timed stage is measured, and one timing line is logged
// per frame. Every way out ends here: written, cancelled (the earlier state comes back) or
// failed (the frame's failed state and its failure line).

#include "Brisane/io/CancellationError.h"
#include "Brisane/io/InputSourceSelection.h"
#include "app/platform/Tasks.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportFrameRun.h"

namespace quessel {

Task<ExportFrameOutcome> WorkspaceModel::exportFrame(brisane::NegativeConversionJob frame, ExportFrameRequest request)
{
    // The meter publishes through the model; the run lives in this task, which ends with it.
    const brisane::Uuid id = frame.id();
    auto run = std::make_shared<ExportFrameRun>(
        std::move(frame), std::move(request),
        ExportProgressMeter([this, id](brisane::ExportStage stage, double progress) {
            publishExportProgress(stage, progress, id);
        }));
    run->stateBefore = run->job.exportState;
    run->start = environment_->runtime->scheduler().now();
    run->decodeURL = brisane::qsSourceURL(run->job, run->job.recipe.qsInputSource);
    run->analysisOptions = makeAnalysisOptions(run->job, run->job.recipe);

    std::exception_ptr failure;
    try {
        if (run->request.destination)
            co_await refuseOriginalScanCollision(run->request.destination->url);
        co_await checkExportFolder(run->request.folder);
        run->meter.report(brisane::ExportStage::reading, 0);
        co_await prepareExportFrame(run);
        co_await runExportHealStage(run);
        co_await runExportDenoiseStage(run);
        co_await runExportSharpenStage(run);
        std::filesystem::path written = co_await renderAndWriteExport(run);
        run->progressClosed = true;
        co_return ExportFrameOutcome{std::move(written), std::nullopt};
    } catch (...) {
        failure = std::current_exception();
    }
    run->progressClosed = true;
    co_return endExportFrameWithError(*run, failure);
}

ExportFrameOutcome WorkspaceModel::endExportFrameWithError(ExportFrameRun& run, std::exception_ptr error)
{
    const auto total = environment_->runtime->scheduler().now() - run.start;
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const brisane::CancellationError&) {
        logExportTiming(run.job.displayName + " (cancelled)", total, run.timings);
        // The state the frame had before its turn; one that was mid-export counts as never exported.
        brisane::ConversionExportState before = run.stateBefore;
        if (before.is<brisane::ConversionExportState::Exporting>())
            before = brisane::ConversionExportState::notExported();
        setExportState(run.job.id(), std::move(before));
        return {};
    } catch (const std::exception& thrown) {
        message = thrown.what();
    } catch (...) {
        message = "The export failed for an unknown reason.";
    }
    logExportTiming(run.job.displayName + " (failed)", total, run.timings);
    setExportState(run.job.id(), brisane::ConversionExportState::failed(message));
    return {std::nullopt, run.job.displayName + ": " + message};
}

}  // namespace quessel
