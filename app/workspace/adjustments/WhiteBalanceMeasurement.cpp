// What the neutral-patch pick and the automatic colour starting points share: the snapshot taken
// on the main thread, the source and analysis the task measures on (reused only when provably
// current), the checks that the frame is still the one measured, the drop for a frame that now
// waits for a film base, and the end of the commit.

#include <algorithm>

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/WhiteBalanceMeasurementSnapshot.h"
#include "app/workspace/persistence/StandardizedPath.h"
#include "app/workspace/ports/EnginePort.h"
#include "app/workspace/ports/ImageLoaderPort.h"

namespace quessel {

namespace {

const char* const changeDroppedTitle = "Change dropped: this frame is waiting for the film base";
const char* const changeDroppedDetail =
    "Work started on this frame finished while a film base was being applied to it, so its result was not "
    "written. Edits to this frame resume when the film base reaches it.";

}  // namespace

WorkspaceModel::WhiteBalanceMeasurementSnapshot WorkspaceModel::takeWhiteBalanceMeasurementSnapshot(
    const brisane::NegativeConversionJob& frame) const
{
    WhiteBalanceMeasurementSnapshot snapshot;
    snapshot.frame = frame.id();
    snapshot.recipe = frame.recipe;
    snapshot.sourceURL = brisane::qsSourceURL(frame, frame.recipe.qsInputSource);
    snapshot.options = makeAnalysisOptions(frame, frame.recipe);
    auto source = state_->sourcePreviews.find(snapshot.frame);
    auto sourceURL = state_->sourcePreviewURLs.find(snapshot.frame);
    if (source != state_->sourcePreviews.end() && sourceURL != state_->sourcePreviewURLs.end()
        && !source->second.isNull() && standardizedPath(sourceURL->second) == standardizedPath(snapshot.sourceURL))
        snapshot.source = source->second;
    auto key = state_->analysisKeys.find(snapshot.frame);
    auto analysis = state_->analyses.find(snapshot.frame);
    if (key != state_->analysisKeys.end() && key->second == snapshot.options && analysis != state_->analyses.end())
        snapshot.analysis = analysis->second;
    return snapshot;
}

Task<void> WorkspaceModel::loadWhiteBalanceMeasurementInputs(std::shared_ptr<WhiteBalanceMeasurementSnapshot> snapshot)
{
    if (!snapshot->source) {
        // Decoded for this measurement only: the model's source previews are the render's.
        auto decode = [loader = environment_->imageLoader, url = snapshot->sourceURL,
                       token = thisTask::cancellationToken()] {
            return loader->loadFullResolution(url, brisane::DecodePriority::fullResolution, token);
        };
        snapshot->source = co_await onWorker(WorkerLane::interactive, std::move(decode));
    }
    if (snapshot->recipe.conversionStage == brisane::ConversionStage::identity) {
        snapshot->analysis.reset();  // an identity frame is measured without an analysis
    } else if (!snapshot->analysis) {
        auto analyze = [engine = state_->engine, source = *snapshot->source, options = snapshot->options,
                        token = thisTask::cancellationToken()] {
            return engine->qsAnalyzeNegative(source, options, token);
        };
        snapshot->analysis = co_await onWorker(WorkerLane::interactive, std::move(analyze));
    }
}

bool WorkspaceModel::whiteBalanceFrameIsUnchanged(const WhiteBalanceMeasurementSnapshot& snapshot) const
{
    if (state_->activeJobID != snapshot.frame)
        return false;
    const brisane::NegativeConversionJob* now = job(snapshot.frame);
    if (!now)
        return false;
    if (makePipelineRecipe(now->recipe) != makePipelineRecipe(snapshot.recipe))
        return false;
    if (makeAnalysisOptions(*now, now->recipe) != snapshot.options)
        return false;
    return standardizedPath(brisane::qsSourceURL(*now, now->recipe.qsInputSource))
           == standardizedPath(snapshot.sourceURL);
}

bool WorkspaceModel::whiteBalanceFrameAwaitsFilmBase(const brisane::Uuid& frame)
{
    if (checkNotAwaitingFilmBase({frame}))
        return false;
    setWhiteBalanceMessage(changeDroppedTitle);
    setWhiteBalanceMessageIsError(true);
    postFilmBaseAwaitingNotice(changeDroppedTitle, changeDroppedDetail);
    return true;
}

void WorkspaceModel::finishWhiteBalanceCommit(const WhiteBalanceMeasurementSnapshot& snapshot)
{
    if (snapshot.analysis) {
        // Its reaction brings the clipped-channel notice in line with it.
        modifyAnalyses([&](AnalysesByFrame& analyses) { analyses[snapshot.frame] = *snapshot.analysis; });
        modifyAnalysisKeys([&](AnalysisOptionsByFrame& keys) { keys[snapshot.frame] = snapshot.options; });
        stampRecipeWithAnalysis(snapshot.frame, snapshot.options, *snapshot.analysis);
    }
    requestRender(false);
    restartLoupeRender();
    refreshMaskOverlay();
    scheduleWorkspaceSave();
}

void WorkspaceModel::endWhiteBalanceMeasurement()
{
    setWhiteBalanceSampling(false);
    setAnalysesInFlight(std::max(0, state_->analysesInFlight - 1));
}

}  // namespace quessel
