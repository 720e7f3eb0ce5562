// The white-balance eyedropper: armed for the frame or one of its mask layers, it turns a pick
// on the displayed positive into a source point, measures a neutral patch there in the
// background, solves the temperature and tint that neutralise it and writes them into the
// target as one undo step, unless the frame changed meanwhile. The marker of the last
// measurement follows later turns, mirroring, straightening and crops.

#include <algorithm>

#include "Brisane/io/CancellationError.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/WhiteBalanceError.h"
#include "app/platform/Tasks.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/WhiteBalanceMeasurementSnapshot.h"
#include "app/workspace/ports/EnginePort.h"

namespace quessel {

namespace {

// The returned pointer refers into the given recipe, so it holds only while that recipe's layer
// list is left as it is. Null means that no layer has the id.
const brisane::MaskLayer* layerWithID(const brisane::NegativeConversionRecipe& recipe, const brisane::Uuid& id)
{
    auto found = std::find_if(recipe.maskLayers.begin(), recipe.maskLayers.end(),
                              [&](const brisane::MaskLayer& layer) { return layer.id == id; });
    return found == recipe.maskLayers.end() ? nullptr : &*found;
}

// `analysis` may be null, which is how both callers pass on that no analysis is stored for the
// frame.
bool isColorNegative(const brisane::NegativeConversionRecipe& recipe, const brisane::NegativeAutoAnalysis* analysis)
{
    return effectiveFilmType(recipe, analysis) == brisane::FilmType::colorNegative;
}

}  // namespace

// Arms the eyedropper only when a pick could be used: there is an active frame, it is a colour
// negative, a requested mask layer still exists and the film base is not awaited. On a refusal
// neither target nor tool is touched.
void WorkspaceModel::beginWhiteBalancePick(const WhiteBalanceEditScope& scope)
{
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active)
        return;
    auto analysis = state_->analyses.find(active->id());
    if (!isColorNegative(active->recipe, analysis == state_->analyses.end() ? nullptr : &analysis->second))
        return;
    if (scope.maskLayerID && !layerWithID(active->recipe, *scope.maskLayerID))
        return;
    if (!checkNotAwaitingFilmBase({active->id()}))
        return;
    // The target comes before the tool, so the tool is not switched on here without one;
    // measureNeutralPatch ignores a pick that has no target.
    setWhiteBalanceTarget(scope);
    setActiveTool(Tool::whiteBalance);  // its reaction fits the view, shows the positive, clears the message
}

// Everything the measurement depends on is fixed here, before the task starts: the frame, the
// target, the starting values and the source point. A pick made while another is still being
// sampled is dropped, not queued.
void WorkspaceModel::measureNeutralPatch(brisane::Point point)
{
    if (state_->isSettlingForTermination || state_->activeTool != Tool::whiteBalance || state_->whiteBalanceSampling
        || !state_->whiteBalanceTarget)
        return;
    const std::optional<DisplayGeometry> geometry = activeDisplayGeometry();
    if (!geometry)
        return;
    const brisane::NegativeConversionJob* frame = state_->activeJobID ? job(*state_->activeJobID) : nullptr;
    if (!frame)
        return;
    auto analysis = state_->analyses.find(frame->id());
    if (!isColorNegative(frame->recipe, analysis == state_->analyses.end() ? nullptr : &analysis->second))
        return;

    // The task works from this copy, and whiteBalanceFrameIsUnchanged later compares it with the
    // live frame before anything is written.
    WhiteBalanceMeasurementSnapshot snapshot = takeWhiteBalanceMeasurementSnapshot(*frame);
    snapshot.editScope = *state_->whiteBalanceTarget;
    if (const std::optional<brisane::Uuid>& layerID = snapshot.editScope.maskLayerID) {
        const brisane::MaskLayer* layer = layerWithID(frame->recipe, *layerID);
        if (!layer)
            return;  // the layer was deleted after the eyedropper was armed
        // A mask pick measures within the layer and starts from the layer's own temperature and
        // tint, because the solution goes back into those same two fields.
        snapshot.measurementScope = brisane::WhiteBalanceMeasurementScope::mask(*layer);
        snapshot.startingTemperature = layer->temperature;
        snapshot.startingTint = layer->tint;
    } else {
        snapshot.startingTemperature = frame->recipe.temperature;
        snapshot.startingTint = frame->recipe.tint;
    }
    // Converted now, with the geometry the user clicked on. A source point stays on the same image
    // detail if the view is turned or cropped while the measurement runs.
    snapshot.sourcePoint = geometry->sourcePoint(point);

    // Raised before the task starts, so that a second click is already refused by the guard at the
    // top.
    setWhiteBalanceSampling(true);
    setWhiteBalanceMessage("Measuring neutral patch…");
    setWhiteBalanceMessageIsError(false);
    (void)tasks_->start(runNeutralPatchMeasurement(std::move(snapshot)));
}

// Takes the snapshot by value because the coroutine outlives the call that started it. Measuring
// and solving run on a worker; state is checked and changed only after that await.
Task<void> WorkspaceModel::runNeutralPatchMeasurement(WhiteBalanceMeasurementSnapshot taken)
{
    setAnalysesInFlight(state_->analysesInFlight + 1);
    // Shared between this coroutine and the worker's closure, so that either can hold it for as
    // long as it needs.
    auto snapshot = std::make_shared<WhiteBalanceMeasurementSnapshot>(std::move(taken));
    try {
        // Must finish before the measurement, which dereferences `source` without a check.
        co_await loadWhiteBalanceMeasurementInputs(snapshot);
        // The closure captures the engine, the snapshot and the token but not the model, so the
        // worker reads no live state. The token is fetched as the closure is built, and so belongs
        // to this task.
        auto measure = [engine = state_->engine, snapshot, token = thisTask::cancellationToken()] {
            const brisane::WhiteBalancePatchMeasurement measurement =
                engine->measureWhiteBalancePatch(*snapshot->source, snapshot->recipe, snapshot->analysis,
                                                 snapshot->sourcePoint, snapshot->measurementScope, token);
            return engine->solveWhiteBalance(measurement, snapshot->startingTemperature, snapshot->startingTint);
        };
        const brisane::WhiteBalanceSolution solution = co_await onWorker(WorkerLane::interactive, std::move(measure));
        // Thrown into the handler below, so a solution that did not converge changes no recipe.
        if (solution.status != brisane::WhiteBalanceSolveStatus::converged)
            throw brisane::WhiteBalanceError(brisane::WhiteBalanceError::Case::nonConvergent);

        // Other work may have run during the awaits. If the eyedropper was armed for the whole
        // frame and has since been armed for a mask, for example, the targets differ and the
        // result is discarded.
        if (state_->activeTool != Tool::whiteBalance || state_->whiteBalanceTarget != snapshot->editScope
            || !whiteBalanceFrameIsUnchanged(*snapshot)) {
            setWhiteBalanceMessage("The image changed while the patch was measured. Pick it again.");
            setWhiteBalanceMessageIsError(true);
        } else if (!whiteBalanceFrameAwaitsFilmBase(snapshot->frame)) {
            setLastRecipeEditDate(std::nullopt);
            // Runs while the recipe still holds the old values; modifyJobs changes them only
            // afterwards.
            commitEdit({snapshot->frame});
            // Dereferenced unchecked: this relies on the frame checks above, with no await since
            // then in which the queue could change.
            const std::size_t index = *jobIndex(snapshot->frame);
            const std::optional<brisane::Uuid>& layerID = snapshot->editScope.maskLayerID;
            modifyJobs([&](FrameList& jobs) {
                brisane::NegativeConversionRecipe& recipe = jobs[index].recipe;
                // Without a layer the frame's own values change, so its colour starting point
                // becomes custom and loses its version. A mask correction leaves both alone.
                if (!layerID) {
                    recipe.temperature = solution.temperature;
                    recipe.tint = solution.tint;
                    recipe.qsColorStartingPointID = std::string(toString(QSColorStartingPoint::custom));
                    recipe.qsColorStartingPointVersion.reset();
                    return;
                }
                // The layer is looked up again by id in the live recipe, as a pointer from before
                // the awaits could be stale.
                for (brisane::MaskLayer& layer : recipe.maskLayers)
                    if (layer.id == *layerID) {
                        layer.temperature = solution.temperature;
                        layer.tint = solution.tint;
                        break;
                    }
            });
            if (layerID && state_->maskOverlayVisible)
                setMaskOverlayVisible(false);  // so that the corrected colours show
            markJobAdjusted(index);
            // Kept in source coordinates, which whiteBalanceMarkerDisplayPoint maps anew on each
            // call.
            setWhiteBalanceMarkerSourcePoint(snapshot->sourcePoint);
            setWhiteBalanceMessage(layerID ? "Mask white balance corrected." : "White balance corrected.");
            setWhiteBalanceMessageIsError(false);
            finishWhiteBalanceCommit(*snapshot);
        }
    } catch (const brisane::CancellationError&) {
    } catch (const std::exception& error) {
        // A late failure is shown only while the eyedropper is active on the same frame, so it
        // does not overwrite another frame's message. Cancellation shows nothing.
        if (state_->activeTool == Tool::whiteBalance && state_->activeJobID == snapshot->frame) {
            setWhiteBalanceMessage(std::string(error.what()));
            setWhiteBalanceMessageIsError(true);
        }
    }
    // Both handlers fall through to here, so success, a discarded result, cancellation and an
    // error all end the measurement the same way.
    endWhiteBalanceMeasurement();
}

// Nothing is cached: the point is worked out from the current geometry, which is why the marker
// follows edits. It is none without the tool, a marker or a geometry.
std::optional<brisane::Point> WorkspaceModel::whiteBalanceMarkerDisplayPoint() const
{
    if (state_->activeTool != Tool::whiteBalance || !state_->whiteBalanceMarkerSourcePoint)
        return std::nullopt;
    const std::optional<DisplayGeometry> geometry = activeDisplayGeometry();
    if (!geometry)
        return std::nullopt;
    return geometry->normalizedCropPoint(*state_->whiteBalanceMarkerSourcePoint);
}

}  // namespace quessel
