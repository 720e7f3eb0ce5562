// The painted-mask recomposition: after a brush stroke the mask overlay and the preview are
// rendered again from the committed recipe. A record with one flag per half ties the two
// renders to the stroke through a generation they carry and hand back; a meter shows an
// estimated fraction once the work takes longer than a moment, then the completion or failure
// line for a short while. Any later edit of the frame drops the record and its line silently.
//
// The meter measures its time on the continuous clock, as it sleeps: a change of the wall
// clock can neither freeze nor jump the fraction.

#include <chrono>
#include <cmath>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Sleep.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/TaskRuntime.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

namespace {

using namespace std::chrono_literals;

constexpr auto meterDelay = 220ms;      // nothing shows before this
constexpr auto meterInterval = 80ms;
constexpr auto finalLineDuration = 700ms;

const char* const updatingMessage = "Updating the painted mask\u2026";
const char* const updatedMessage = "Painted mask updated.";
const char* const overlayFailedMessage = "The painted mask preview could not be updated.";
const char* const imageFailedMessage = "The painted image preview could not be updated.";

// The estimate shown after `seconds`: linear to 0.9 at 0.8 s, then easing towards 0.985; never
// 1 while work runs.
double meterFraction(double seconds)
{
    if (seconds <= 0)
        return 0;
    if (seconds <= 0.8)
        return std::min(0.9, 0.9 * seconds / 0.8);
    return std::min(0.985, 0.9 + 0.085 * (1 - std::exp(-(seconds - 0.8) / 0.52)));
}

}  // namespace

void WorkspaceModel::startBrushRecomposition(const brisane::Uuid& frame, const brisane::NegativeConversionRecipe& recipe,
                                             bool overlayAffected, bool imageAffected)
{
    clearBrushRecomposition();
    if (!overlayAffected && !imageAffected)
        return;
    const EditorBrushRecompositionToken token{brisane::Uuid::random()};
    setBrushRecompositionProgress(EditorBrushRecompositionProgress{
        token, frame, recipe, brisane::Uuid::random(), !overlayAffected, !imageAffected});
    setBrushRecompositionMeterTask(tasks_->start(runBrushRecompositionMeter(token.id)));
}

std::optional<brisane::Uuid> WorkspaceModel::currentBrushRecompositionToken(const brisane::Uuid& frame)
{
    const std::optional<EditorBrushRecompositionProgress>& record = state_->brushRecompositionProgress;
    if (!record || record->jobID != frame)
        return std::nullopt;
    const brisane::NegativeConversionJob* painted = job(frame);
    if (!painted || !(painted->recipe == record->recipe))
        return std::nullopt;
    return record->generation;
}

void WorkspaceModel::brushRecompositionImageFinished(const std::optional<brisane::Uuid>& token, bool published)
{
    const std::optional<EditorBrushRecompositionProgress>& record = state_->brushRecompositionProgress;
    if (!token || !record || record->generation != *token)
        return;  // an old stroke's, or one that started before any stroke
    if (!published) {
        failBrushRecomposition(imageFailedMessage);
        return;
    }
    modifyBrushRecompositionProgress([](auto& progress) { progress->imageFinished = true; });
    completeBrushRecompositionIfDone();
}

void WorkspaceModel::brushRecompositionOverlayFinished(const std::optional<brisane::Uuid>& token, bool success)
{
    const std::optional<EditorBrushRecompositionProgress>& record = state_->brushRecompositionProgress;
    if (!token || !record || record->generation != *token)
        return;
    if (!success) {
        failBrushRecomposition(overlayFailedMessage);
        return;
    }
    modifyBrushRecompositionProgress([](auto& progress) { progress->overlayFinished = true; });
    completeBrushRecompositionIfDone();
}

void WorkspaceModel::completeBrushRecompositionIfDone()
{
    const std::optional<EditorBrushRecompositionProgress>& record = state_->brushRecompositionProgress;
    if (!record || !record->overlayFinished || !record->imageFinished)
        return;
    setBrushRecompositionProgress(std::nullopt);
    if (state_->brushRecompositionMeterTask)
        state_->brushRecompositionMeterTask->cancel();
    setBrushRecompositionMeterTask(std::nullopt);
    if (!state_->brushRecompositionStatus)
        return;  // done before the meter's first tick: nothing was shown, nothing to say
    setBrushRecompositionStatus(EditorBrushRecompositionStatus{updatedMessage, 1.0, false});
    setBrushRecompositionMeterTask(tasks_->start(clearBrushRecompositionStatusLater()));
}

void WorkspaceModel::failBrushRecomposition(const std::string& message)
{
    setBrushRecompositionProgress(std::nullopt);
    if (state_->brushRecompositionMeterTask)
        state_->brushRecompositionMeterTask->cancel();
    setBrushRecompositionMeterTask(std::nullopt);
    setBrushRecompositionStatus(EditorBrushRecompositionStatus{message, 1.0, true});
    setBrushRecompositionMeterTask(tasks_->start(clearBrushRecompositionStatusLater()));
}

Task<void> WorkspaceModel::clearBrushRecompositionStatusLater()
{
    const bool slept = co_await sleepFor(finalLineDuration);
    if (!slept || thisTask::isCancelled())
        co_return;  // replaced or cleared meanwhile
    setBrushRecompositionStatus(std::nullopt);
    setBrushRecompositionMeterTask(std::nullopt);
}

void WorkspaceModel::clearBrushRecomposition()
{
    if (!state_->brushRecompositionProgress && !state_->brushRecompositionStatus)
        return;
    if (state_->brushRecompositionProgress)
        setBrushRecompositionProgress(std::nullopt);
    if (state_->brushRecompositionMeterTask)
        state_->brushRecompositionMeterTask->cancel();
    setBrushRecompositionMeterTask(std::nullopt);
    setBrushRecompositionStatus(std::nullopt);
}

void WorkspaceModel::dropStaleBrushRecomposition()
{
    const std::optional<EditorBrushRecompositionProgress>& record = state_->brushRecompositionProgress;
    if (!record)
        return;
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active || active->id() != record->jobID || !(active->recipe == record->recipe))
        clearBrushRecomposition();
}

Task<void> WorkspaceModel::runBrushRecompositionMeter(brisane::Uuid token)
{
    const Scheduler& clock = environment_->runtime->scheduler();
    const ContinuousInstant start = clock.now();
    co_await sleepFor(meterDelay);
    for (;;) {
        if (thisTask::isCancelled())
            co_return;
        const std::optional<EditorBrushRecompositionProgress>& record = state_->brushRecompositionProgress;
        if (!record || record->token.id != token)
            co_return;  // completed, failed, cleared or replaced: the status is theirs
        const std::chrono::duration<double> elapsed = clock.now() - start;
        setBrushRecompositionStatus(EditorBrushRecompositionStatus{updatingMessage, meterFraction(elapsed.count()), false});
        co_await sleepUntil(clock.now() + meterInterval);
    }
}

}  // namespace quessel
