// The export's heal, denoise and sharpen stages, their progress and their model steps. Not built
// yet: the stages change nothing.

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/ExportStage.h"
#include "Brisane/retouch/DenoisePass.h"
#include "app/platform/Task.h"
#include "app/workspace/export/ExportFrameRun.h"

namespace quessel {

// Lets an export pass through its retouching steps with the image it came with. The three stages
// ignore the run they are given, so its current image, meter and timings stay as they were. The
// coroutines finish without awaiting anything, and the image steps return one of their own
// arguments.
Task<void> WorkspaceModel::runExportHealStage(std::shared_ptr<ExportFrameRun>)
{
    co_return;
}

Task<void> WorkspaceModel::runExportDenoiseStage(std::shared_ptr<ExportFrameRun>)
{
    co_return;
}

Task<void> WorkspaceModel::runExportSharpenStage(std::shared_ptr<ExportFrameRun>)
{
    co_return;
}

std::function<void(double)> WorkspaceModel::makeExportProgressHandler(brisane::ExportStage,
                                                                      std::shared_ptr<ExportFrameRun>)
{
    // An empty lambda, not an empty std::function: calling the latter would throw
    // std::bad_function_call.
    return [](double) {};
}

Task<void> WorkspaceModel::followPreviewDenoiseProgress(std::shared_ptr<ExportFrameRun>)
{
    // Ends at once instead of polling, so it does not depend on being cancelled.
    co_return;
}

Task<void> WorkspaceModel::followPreviewSharpenProgress(std::shared_ptr<ExportFrameRun>)
{
    co_return;
}

Task<brisane::Image> WorkspaceModel::exportDenoiseBlend(brisane::Image image, brisane::Image,
                                                        brisane::NegativeConversionJob)
{
    // The first image comes back; the unnamed second one is dropped, and the job's amount and mode
    // have no effect.
    co_return image;
}

Task<brisane::Image> WorkspaceModel::exportSharpenModelRun(std::shared_ptr<brisane::DenoisePass>,
                                                           brisane::Image positive, std::shared_ptr<ExportFrameRun>)
{
    co_return positive;
}

Task<brisane::Image> WorkspaceModel::exportSharpenComposite(brisane::Image, brisane::Image,
                                                            brisane::NegativeConversionJob, brisane::Image image,
                                                            brisane::NegativeAutoAnalysis, brisane::FilmType)
{
    // Of the three images, only the last is returned.
    co_return image;
}

}  // namespace quessel
