// The one road by which an edit enters the active frame's recipe: refused while the frame waits
// for a film base, then the undo step, the version stamps of the features the edit turns on,
// the film base and starting points kept consistent, the recipe stored, the caches dropped only
// when the file or the analysis options changed, and a debounced render (or only the time of
// the interaction). Beside it: the film-base guard, slider drags, leaving the mask tool, and
// Reconvert and Start Fresh.

#include <algorithm>
#include <string>

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/DehazeSemantics.h"
#include "Brisane/model/PresenceSemantics.h"
#include "Brisane/retouch/DenoisePass.h"
#include "app/platform/Tasks.h"
#include "app/platform/WallClock.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/ToneStartingPoints.h"
#include "app/workspace/masks/MaskCompoundEdits.h"
#include "app/workspace/persistence/StandardizedPath.h"
#include "app/workspace/ports/ModelHost.h"

namespace quessel {

namespace {

using brisane::NegativeConversionRecipe;

const char* const startingPointCustom = "custom";

bool sameColorSection(const NegativeConversionRecipe& a, const NegativeConversionRecipe& b)
{
    return a.temperature == b.temperature && a.tint == b.tint && a.redBalance == b.redBalance
           && a.greenBalance == b.greenBalance && a.blueBalance == b.blueBalance;
}

// A model version is written by the edit that first turns its feature on, and then stays.
void stampModelVersion(double amount, std::optional<std::string>& version,
                       const std::shared_ptr<brisane::DenoisePass>& pass)
{
    if (amount > 0 && !version && pass)
        version = pass->modelVersion();
}

// An algorithm version likewise, when neither recipe has one and only the new one uses it.
void stampAlgorithmVersion(bool oldUses, bool newUses, const std::optional<std::string>& oldVersion,
                           std::optional<std::string>& newVersion, std::string_view current)
{
    if (!oldVersion && !newVersion && !oldUses && newUses)
        newVersion = std::string(current);
}

// The edit's versions and starting points, decided against the recipe it replaces.
void prepareEditedRecipe(const NegativeConversionRecipe& old, NegativeConversionRecipe& edited,
                         const std::shared_ptr<brisane::DenoisePass>& denoise,
                         const std::shared_ptr<brisane::DenoisePass>& sharpen)
{
    if (edited.qsConversionProfile == brisane::QSConversionProfile::neutral)
        edited.qsConversionProfileVersion.reset();
    else if (!edited.qsConversionProfileVersion)
        edited.qsConversionProfileVersion = brisane::CoreImageConversionEngine::qsConversionProfileVersion;
    stampModelVersion(edited.denoiseAmount, edited.denoiseModelVersion, denoise);
    stampModelVersion(edited.sharpenAmount, edited.sharpenModelVersion, sharpen);
    stampAlgorithmVersion(recipeUsesPresence(old), recipeUsesPresence(edited), old.presenceAlgorithmVersion,
                          edited.presenceAlgorithmVersion, brisane::PresenceSemantics::version);
    stampAlgorithmVersion(recipeUsesDehaze(old), recipeUsesDehaze(edited), old.dehazeAlgorithmVersion,
                          edited.dehazeAlgorithmVersion, brisane::DehazeSemantics::version);
    forgetUnreadableMaskCompoundsOnceEdited(old, edited);
}

// Hand-made tone or colour values are no longer a named starting point; an edit that itself
// picks one (a new identifier or version) is left alone.
void markStartingPointsCustom(const NegativeConversionRecipe& old, NegativeConversionRecipe& edited)
{
    if (old.qsToneStartingPointID == edited.qsToneStartingPointID
        && old.qsToneStartingPointVersion == edited.qsToneStartingPointVersion && !sameToneCurve(old, edited)) {
        edited.qsToneStartingPointID = startingPointCustom;
        edited.qsToneStartingPointVersion.reset();
    }
    if (old.qsColorStartingPointID == edited.qsColorStartingPointID
        && old.qsColorStartingPointVersion == edited.qsColorStartingPointVersion && !sameColorSection(old, edited)) {
        edited.qsColorStartingPointID = startingPointCustom;
        edited.qsColorStartingPointVersion.reset();
    }
}

}  // namespace

bool WorkspaceModel::checkNotAwaitingFilmBase(const FrameIDSet& frames)
{
    const FrameIDSet& pending = state_->filmBaseApplyPendingIDs;
    if (pending.empty())
        return true;
    if (std::none_of(frames.begin(), frames.end(), [&](const brisane::Uuid& frame) { return pending.contains(frame); }))
        return true;
    if (frames.size() < 2)
        postFilmBaseAwaitingNotice("This frame is waiting for the film base",
                                   "A film base is being applied to this frame and has not reached it yet. Edits to "
                                   "this frame resume when the film base reaches it.");
    else
        postFilmBaseAwaitingNotice("Some of these frames are waiting for the film base",
                                   "Nothing was changed: at least one of these frames has not been reached by the "
                                   "film base being applied. Try again when the apply finishes, or leave those "
                                   "frames out.");
    return false;
}

bool WorkspaceModel::updateActiveRecipe(brisane::NegativeConversionRecipe recipe, bool render)
{
    // 1 and 2.
    if (!state_->activeJobID)
        return false;
    const brisane::Uuid frame = *state_->activeJobID;
    const std::optional<std::size_t> index = jobIndex(frame);
    if (!index || !commitGestureAwareEdit(frame))
        return false;
    const std::size_t at = *index;

    // 3 to 7, against the recipe the edit replaces.
    const brisane::NegativeConversionJob& current = state_->jobs[at];
    const NegativeConversionRecipe& old = current.recipe;
    const std::string oldSource = standardizedPath(brisane::qsSourceURL(current, old.qsInputSource));
    const brisane::QSAnalysisOptions oldOptions = makeAnalysisOptions(current, old);
    const double oldDenoiseAmount = old.denoiseAmount;
    prepareEditedRecipe(old, recipe, state_->denoisePass, state_->sharpenPass);
    const bool sourceChanged = oldSource != standardizedPath(brisane::qsSourceURL(current, recipe.qsInputSource));
    if (sourceChanged)
        clearFilmBaseIfInputSourceChanged(frame, recipe);
    markStartingPointsCustom(old, recipe);

    // 8 to 10.
    modifyJobs([&](FrameList& jobs) { jobs[at].recipe = std::move(recipe); });
    reconcileMaskCanvasTool();
    const brisane::NegativeConversionJob& stored = state_->jobs[at];
    if (sourceChanged)
        invalidateDerivedState(frame, true);
    else if (oldOptions != makeAnalysisOptions(stored, stored.recipe))
        invalidateDerivedState(frame, false);

    // 11 and 12.
    if (oldDenoiseAmount > 0 && state_->jobs[at].recipe.denoiseAmount == 0) {
        cancelPreviewDenoiseAndSharpen();
        setDenoiseFullWalkFailure(std::nullopt);
    }
    if (!state_->jobs[at].previewState.failure())
        modifyJobs([&](FrameList& jobs) { jobs[at].previewState = brisane::ConversionPreviewState::adjusted(); });

    // 13 and 14.
    if (render) {
        requestRender(true);
        restartLoupeRender();
    } else {
        setLastInteractionDate(environment_->wallClock->now());  // the idle prewarm waits from here
    }
    refreshMaskOverlay();
    scheduleWorkspaceSave();
    return true;
}

void WorkspaceModel::setSliderStreamActive(bool active)
{
    if (active) {
        setInteractiveSliderStreamCount(state_->interactiveSliderStreamCount + 1);
        return;
    }
    setInteractiveSliderStreamCount(std::max(0, state_->interactiveSliderStreamCount - 1));
    resumeRenderAtQuietPoint();  // a render parked for a quiet point may go now
}

void WorkspaceModel::exitMaskTool()
{
    if (state_->activeTool == Tool::mask)
        setActiveTool(std::nullopt);
}

std::string WorkspaceModel::resetConfirmationText(const FrameIDList& frames) const
{
    const bool namesProfile = std::any_of(frames.begin(), frames.end(), [&](const brisane::Uuid& frame) {
        const brisane::NegativeConversionJob* target = job(frame);
        if (!target || target->recipe.conversionStage != brisane::ConversionStage::logDensity)
            return false;
        auto analysis = state_->analyses.find(frame);
        const brisane::NegativeAutoAnalysis* found = analysis == state_->analyses.end() ? nullptr : &analysis->second;
        if (effectiveFilmType(target->recipe, found) != brisane::FilmType::blackAndWhite)
            return true;
        // Black and white only because an automatic film type met an uncertain verdict.
        return target->recipe.filmType == brisane::FilmType::automatic && found
               && found->filmTypeDetection.classification == brisane::QSFilmTypeClassification::uncertain;
    });
    const std::string removed = "This removes tone and color adjustments, masks, healing, denoise, crop, straighten, "
                                "rotation, and mirror. ";
    return removed
           + (namesProfile ? "Input Source, Film Type, Profile, Pre-Saturation, Density Endpoint Inset, and the "
                             "film-base sample are preserved."
                           : "Input Source, Film Type, Density Endpoint Inset, and the film-base sample are preserved.");
}

Task<void> WorkspaceModel::confirmReconvertAndStartFresh(FrameIDSet frames)
{
    // 1 and 2.
    FrameIDList targets;
    for (const brisane::NegativeConversionJob& queued : state_->jobs)
        if (frames.contains(queued.id()))
            targets.push_back(queued.id());
    if (targets.empty() || !checkNotAwaitingFilmBase(frames))
        co_return;

    // 3. Awaited, not run in a nested loop: the queue may change while the alert is open.
    ModelHost::Alert alert;
    alert.style = ModelHost::AlertStyle::warning;
    alert.message = targets.size() == 1 ? std::string("Reconvert and Start Fresh?")
                                        : "Reconvert and Start Fresh for " + std::to_string(targets.size()) + " Images?";
    alert.informativeText = resetConfirmationText(targets);
    alert.buttons = {{"Reconvert and Start Fresh", "Reset the edits and convert again from the negative"},
                     {"Cancel", "Keep the edits as they are"}};
    Answer<std::size_t> answer = environment_->host->runAlert(std::move(alert));
    if (co_await answer != 0)
        co_return;

    // 4 and 5. Found again by id, and the guard asked again: an apply may have started.
    if (!checkNotAwaitingFilmBase(frames))
        co_return;
    targets.clear();
    for (const brisane::NegativeConversionJob& queued : state_->jobs)
        if (frames.contains(queued.id()))
            targets.push_back(queued.id());
    if (targets.empty())
        co_return;  // every frame left the queue meanwhile
    commitEdit(FrameIDList(frames.begin(), frames.end()));

    // 6 to 8.
    bool resetActiveFrame = false;
    for (const brisane::Uuid& frame : targets) {
        resetToFreshConversion(frame);
        resetActiveFrame = resetActiveFrame || state_->activeJobID == frame;
    }
    if (resetActiveFrame)
        requestRender(false);
    scheduleWorkspaceSave();
}

void WorkspaceModel::resetToFreshConversion(const brisane::Uuid& frame)
{
    const std::size_t at = *jobIndex(frame);
    modifyJobs([at](FrameList& jobs) {
        jobs[at].recipe = jobs[at].recipe.qsResettingEditsForReanalysis();
        jobs[at].previewState = brisane::ConversionPreviewState::adjusted();  // a failed frame too
    });
    bumpHealSpotGeneration(frame);
    if (state_->activeJobID == frame) {
        reconcileMaskCanvasTool();
        reconcileRangeMaskSession();
        (void)validPendingLinearPlacement();
    }
    invalidateDerivedState(frame, false);  // the decoded source stays
    // The display geometry is back to none.
    modifyDisplayThumbnails([&](ImagesByFrame& images) { images.erase(frame); });
    modifyDisplaySourcePreviews([&](ImagesByFrame& images) { images.erase(frame); });
    modifyDisplaySourceTransforms([&](DisplayTransformsByFrame& transforms) { transforms.erase(frame); });
    refreshPositiveThumbnail(frame, brisane::Image());
}

}  // namespace quessel
