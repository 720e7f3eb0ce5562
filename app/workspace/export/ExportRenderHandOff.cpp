// The end of a frame's export: the masks its layers need, the render of the finished positive
// at the export's size, the model versions recorded in the export's recipe, the write, and the
// frame's exported state with its timing line.

#include <algorithm>
#include <limits>

#include "Brisane/engine/ComponentMaskBitmaps.h"
#include "Brisane/io/CancellationError.h"
#include "app/platform/Tasks.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportFrameRun.h"
#include "app/workspace/export/ExportMaskPreparation.h"
#include "app/workspace/ports/EnginePort.h"

namespace quessel {

namespace {

std::optional<int> renderLongEdge(const ExportFrameRequest& request)
{
    if (request.fullSizeMaster || !request.maxLongEdge)
        return std::nullopt;
    return static_cast<int>(std::clamp<std::int64_t>(*request.maxLongEdge, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace

Task<std::filesystem::path> WorkspaceModel::renderAndWriteExport(std::shared_ptr<ExportFrameRun> run)
{
    Scheduler& clock = environment_->runtime->scheduler();

    // Masks: the brushed and drawn ones come from the recipe itself, the detected ones from the
    // preview's caches or a segmentation run of their own; a layer whose mask cannot be had
    // ends the frame's export here.
    ExportMaskPreparation preparation =
        co_await prepareExportMasks(run->job, run->decodedImage, run->analysis, run->analysisOptions);
    // A cancelled export ends as cancelled, not refused for the masks it stopped preparing.
    if (thisTask::isCancelled())
        throw brisane::CancellationError();
    brisane::ComponentMaskBitmaps componentMasks = exportComponentMasks(run->renderRecipe, preparation);

    run->meter.report(brisane::ExportStage::rendering, 0);
    ContinuousInstant since = clock.now();
    auto render = [engine = state_->engine, source = run->currentImage, recipe = run->renderRecipe,
                   analysis = run->analysis, longEdge = renderLongEdge(run->request),
                   masks = std::move(componentMasks)](const brisane::CancellationToken& token) {
        return engine->renderExport(source, recipe, analysis, longEdge, masks, token);
    };
    brisane::Image positive = co_await onWorkerWithToken(WorkerLane::interactive, std::move(render));
    run->timings.push_back({"render", clock.now() - since});
    // The negative is not needed any more: the write holds only the positive.
    run->decodedImage = brisane::Image();
    run->currentImage = brisane::Image();

    // The render's share of the render-and-write weight counts as done for the bar only.
    run->meter.reportAt(brisane::ExportStage::writing,
                        std::min((run->meter.completedWeight() + 1) / run->meter.totalWeight(), 1.0));

    // The models that made the image, in the recipe written beside it; a recorded one stays.
    brisane::NegativeConversionRecipe& recipe = run->job.recipe;
    if (run->denoiseModelVersion && !recipe.denoiseModelVersion)
        recipe.denoiseModelVersion = run->denoiseModelVersion;
    if (run->sharpenModelVersion && !recipe.sharpenModelVersion)
        recipe.sharpenModelVersion = run->sharpenModelVersion;

    ExportFileWrite write;
    write.image = std::move(positive);
    write.decodeURL = run->decodeURL;
    write.recipe = recipe;
    write.folder = run->request.folder;
    write.fileName = run->request.fileName;
    write.destination = run->request.destination;
    write.format = run->request.format;
    write.fullSizeMaster = run->request.fullSizeMaster;
    write.jpegQuality = run->request.jpegQuality;
    write.fileExtension = exportFileExtension(run->request.format, run->request.fullSizeMaster);
    since = clock.now();
    std::filesystem::path written = co_await writeExportFile(std::move(write));
    run->timings.push_back({"write", clock.now() - since});

    logExportTiming(run->job.displayName, clock.now() - run->start, run->timings);
    const bool jpeg = !run->request.fullSizeMaster && run->request.format == CustomExportOptions::Format::jpeg;
    if (jpeg)
        setExportState(run->job.id(), brisane::ConversionExportState::exported(std::nullopt, written));
    else
        setExportState(run->job.id(), brisane::ConversionExportState::exported(written, std::nullopt));
    co_return written;
}

}  // namespace quessel
