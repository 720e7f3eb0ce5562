// The colour starting points of the active frame: As Converted resets its white balance at once;
// the automatic points let the engine find neutral evidence in the picture, in the background,
// and set temperature and tint from it as one undo step unless the frame changed meanwhile.
// They share the eyedropper's status line and busy flag, never its tool or target.

#include <algorithm>

#include "Brisane/io/CancellationError.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Tasks.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/WhiteBalanceMeasurementSnapshot.h"
#include "app/workspace/ports/EnginePort.h"

namespace quessel {

namespace {

// Auto Warm and Auto Cool shift the solved temperature by this much, within the slider's range.
constexpr double warmCoolTemperatureOffset = 12;
constexpr double lowestTemperature = -100;
constexpr double highestTemperature = 100;

double startingPointTemperature(QSColorStartingPoint point, double solved)
{
    double offset = 0;
    if (point == QSColorStartingPoint::autoWarm)
        offset = warmCoolTemperatureOffset;
    else if (point == QSColorStartingPoint::autoCool)
        offset = -warmCoolTemperatureOffset;
    return std::clamp(solved + offset, lowestTemperature, highestTemperature);
}

brisane::AutomaticWhiteBalanceMode automaticMode(QSColorStartingPoint point)
{
    return point == QSColorStartingPoint::averageNeutral ? brisane::AutomaticWhiteBalanceMode::averageNeutral
                                                         : brisane::AutomaticWhiteBalanceMode::bestNeutral;
}

}  // namespace

void WorkspaceModel::applyColorStartingPoint(QSColorStartingPoint point)
{
    if (state_->isSettlingForTermination || point == QSColorStartingPoint::custom || !state_->activeJobID)
        return;
    const std::optional<std::size_t> index = jobIndex(*state_->activeJobID);
    if (!index)
        return;
    const brisane::NegativeConversionJob& frame = state_->jobs[*index];
    auto analysis = state_->analyses.find(frame.id());
    if (effectiveFilmType(frame.recipe, analysis == state_->analyses.end() ? nullptr : &analysis->second)
        != brisane::FilmType::colorNegative)
        return;

    if (point == QSColorStartingPoint::asConverted) {
        // Applied at once, running measurement or not: that one then ends as stale.
        brisane::NegativeConversionRecipe reset = recipeResetToAsConverted(frame.recipe, false);
        if (reset == frame.recipe || !checkNotAwaitingFilmBase({frame.id()}))
            return;
        setLastRecipeEditDate(std::nullopt);
        commitEdit({frame.id()});
        modifyJobs([&](FrameList& jobs) { jobs[*index].recipe = std::move(reset); });
        markJobAdjusted(*index);
        setWhiteBalanceMessage("As Converted applied.");
        setWhiteBalanceMessageIsError(false);
        requestRender(false);
        restartLoupeRender();
        refreshMaskOverlay();
        scheduleWorkspaceSave();
        return;
    }

    if (state_->whiteBalanceSampling)
        return;
    WhiteBalanceMeasurementSnapshot snapshot = takeWhiteBalanceMeasurementSnapshot(frame);
    snapshot.startingPoint = point;
    setWhiteBalanceSampling(true);
    setWhiteBalanceMessage("Analyzing neutral color…");
    setWhiteBalanceMessageIsError(false);
    (void)tasks_->start(runAutomaticColorStartingPoint(std::move(snapshot)));
}

Task<void> WorkspaceModel::runAutomaticColorStartingPoint(WhiteBalanceMeasurementSnapshot taken)
{
    setAnalysesInFlight(state_->analysesInFlight + 1);
    auto snapshot = std::make_shared<WhiteBalanceMeasurementSnapshot>(std::move(taken));
    try {
        co_await loadWhiteBalanceMeasurementInputs(snapshot);
        // The frame's current rendering is measured, not an As Converted one.
        auto measure = [engine = state_->engine, snapshot, token = thisTask::cancellationToken()] {
            return engine->automaticWhiteBalance(*snapshot->source, snapshot->recipe, snapshot->analysis,
                                                 automaticMode(snapshot->startingPoint), token);
        };
        const brisane::AutomaticWhiteBalanceResult result = co_await onWorker(WorkerLane::interactive, std::move(measure));

        if (!whiteBalanceFrameIsUnchanged(*snapshot)) {
            setWhiteBalanceMessage("The image changed during analysis. Choose the starting point again.");
            setWhiteBalanceMessageIsError(true);
        } else if (!whiteBalanceFrameAwaitsFilmBase(snapshot->frame)) {
            setLastRecipeEditDate(std::nullopt);
            commitEdit({snapshot->frame});
            const std::size_t index = *jobIndex(snapshot->frame);
            modifyJobs([&](FrameList& jobs) {
                brisane::NegativeConversionRecipe& recipe = jobs[index].recipe;
                recipe.temperature = startingPointTemperature(snapshot->startingPoint, result.solution.temperature);
                recipe.tint = result.solution.tint;
                recipe.redBalance = 0;
                recipe.greenBalance = 0;
                recipe.blueBalance = 0;
                recipe.qsColorStartingPointID = std::string(toString(snapshot->startingPoint));
                recipe.qsColorStartingPointVersion = colorStartingPointVersion;
            });
            markJobAdjusted(index);
            setWhiteBalanceMessage(std::string(title(snapshot->startingPoint)) + " applied.");
            setWhiteBalanceMessageIsError(false);
            finishWhiteBalanceCommit(*snapshot);
        }
    } catch (const brisane::CancellationError&) {
    } catch (const std::exception& error) {
        if (state_->activeJobID == snapshot->frame) {
            setWhiteBalanceMessage(std::string(error.what()));
            setWhiteBalanceMessageIsError(true);
        }
    }
    endWhiteBalanceMeasurement();
}

}  // namespace quessel
