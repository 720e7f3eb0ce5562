/*
 * Builds the model from its services and holds the core operations that other features rely on:
 * frame lookup, change announcement and small edits of shared state. Construction fills the state
 * first, then loads the film-base library and the thumbnail-analysis store, and starts the
 * background tasks last, so they find the state filled in. After that, code here reads state_
 * directly but changes it through the set and modify calls, which announce the change and run its
 * side effects.
 */
#include "app/workspace/WorkspaceModel.h"

#include <cassert>
#include <utility>

#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/platform/SerialQueue.h"
#include "app/platform/TaskOwner.h"
#include "app/platform/Scheduler.h"
#include "app/platform/TaskRuntime.h"
#include "app/platform/WallClock.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/FilmBaseLibraryPort.h"
#include "app/workspace/ports/PreferencesPort.h"
#include "app/workspace/ports/RetouchModelsPort.h"
#include "app/workspace/ports/RetouchingPort.h"
#include "app/workspace/ports/ThumbnailAnalysisStorePort.h"

namespace quessel {

namespace {

// A stored fill mode: "model" is the model; anything else, or nothing, is sampling.
HealFillMode storedHealFillMode(const PreferencesPort& preferences, std::string_view key)
{
    return preferences.string(key) == "model" ? HealFillMode::model : HealFillMode::sampled;
}

}  // namespace

// Members are initialised in the order the class declares them, whatever is written here. The task
// owner takes the runtime from environment_, so environment_ must stay declared before tasks_.
WorkspaceModel::WorkspaceModel(ModelEnvironment environment)
    : environment_(std::make_unique<ModelEnvironment>(std::move(environment)))
    , state_(std::make_unique<State>())
    , notifier_(std::make_unique<WorkspaceModelNotifier>())
    , tasks_(std::make_unique<TaskOwner>(*environment_->runtime))
{
    // The parameter has been moved from by now, so the services are read from the stored copy.
    const ModelEnvironment& services = *environment_;

    // 1. The initial values of the property list, then those taken from the services.
    state_->thumbnailEngine = services.thumbnailEngine;
    state_->queueThumbnailAnalysisStore = services.thumbnailAnalysisStore;
    state_->denoiseBundled = services.retouchModels->denoiseModelIsBundled();
    state_->healBundled = services.retouchModels->healModelIsBundled();
    state_->sharpenBundled = services.retouchModels->sharpenModelIsBundled();
    // Assigned straight to the state rather than through the setter, so reading a stored mode
    // neither announces a change nor runs a side effect.
    state_->healFillModeColor = storedHealFillMode(*services.preferences, "healFillMode");
    state_->healFillModeBlackAndWhite = storedHealFillMode(*services.preferences, "healFillModeBlackAndWhite");
    state_->healFillModeDefaults = services.preferences;
    state_->lastInteractionDate = services.wallClock->now();
    // 2. The engine of previews, analyses and exports.
    state_->engine = services.engine;
    // 3. The heal compositor over that engine, without the heal model.
    state_->healCompositor = services.retouching->makeHealCompositor(nullptr);
    // 4 to 7. The saved film-base library.
    loadSavedFilmBaseLibrary();
    // 8. The thumbnail-analysis cache reads its file on its own queue.
    services.thumbnailAnalysisStore->load();
    // 9 and 10. The three model loads and the idle prewarm.
    startModelLoads();
}

WorkspaceModel::~WorkspaceModel()
{
    // Checked only in builds with assertions enabled; with NDEBUG defined the destructor does
    // nothing before the members are released.
    assert(environment_->runtime->scheduler().isMainThread() && "the model ends on the main thread");
}

void WorkspaceModel::loadSavedFilmBaseLibrary()
{
    FilmBaseLibraryPort::Loaded loaded = environment_->filmBaseLibrary->load();
    // Only the library is moved out of the result; the two flags below still read its other
    // members. The copy counts as failed only when the file was unreadable and no set-aside key
    // came back, so a readable library leaves both flags false.
    setSavedFilmBases(std::move(loaded.library));
    setSavedFilmBaseLibraryCouldNotBeRead(loaded.couldNotBeRead);
    setSavedFilmBaseLibraryCopyFailed(loaded.couldNotBeRead && !loaded.setAsideKey);
}

void WorkspaceModel::startModelLoads()
{
    // The runtime has one priority for every task: the idle prewarm's background priority is
    // its waiting for a quiet period.
    setHealModelLoadTask(tasks_->start(finishHealModelLoad()));
    setDenoiseModelLoadTask(tasks_->start(finishDenoiseModelLoad()));
    setSharpenModelLoadTask(tasks_->start(finishSharpenModelLoad()));
    setPrewarmTask(tasks_->start(runIdlePrewarm()));
}

void WorkspaceModel::notifyChanged(WorkspaceProperty property)
{
    Q_EMIT notifier_->propertyChanged(property);
}

void WorkspaceModel::noteNotYetBuilt(std::string call) const
{
    notYetBuiltCalls_.push_back(std::move(call));
}

// A linear search in queue order. The pointer refers to an element of the jobs vector, so adding,
// removing or reordering frames can invalidate it; look the frame up again after such a change.
const brisane::NegativeConversionJob* WorkspaceModel::job(const brisane::Uuid& frame) const
{
    for (const brisane::NegativeConversionJob& candidate : state_->jobs)
        if (candidate.id() == frame)
            return &candidate;
    return nullptr;
}

// The index holds only until the queue changes. Unlike the pointer from job(), it lets a caller
// reach the element for an in-place change.
std::optional<std::size_t> WorkspaceModel::jobIndex(const brisane::Uuid& frame) const
{
    for (std::size_t index = 0; index < state_->jobs.size(); ++index)
        if (state_->jobs[index].id() == frame)
            return index;
    return std::nullopt;
}

const brisane::NegativeConversionJob* WorkspaceModel::activeJob() const
{
    // Null both when no frame is active and when the active id names no queued frame, so callers
    // need a single check.
    return state_->activeJobID ? job(*state_->activeJobID) : nullptr;
}

bool WorkspaceModel::activeFrameIsBlackAndWhite() const
{
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active)
        return false;
    // A frame may not have been analysed yet. The lookup uses find because operator[] would insert
    // an empty analysis; a missing one is passed on as null.
    auto analysis = state_->analyses.find(active->id());
    const brisane::NegativeAutoAnalysis* stored = analysis == state_->analyses.end() ? nullptr : &analysis->second;
    return effectiveFilmType(active->recipe, stored) == brisane::FilmType::blackAndWhite;
}

void WorkspaceModel::clearDensityEndpointArea(const brisane::Uuid& frame)
{
    modifyDensityEndpointAreaJobIDs([&](FrameIDSet& frames) { frames.erase(frame); });
    // An empty activeJobID never equals a frame id, so without an active frame the boundary is
    // left as it is.
    if (state_->activeJobID == frame)
        setShowsAnalysisBoundary(false);
}

void WorkspaceModel::cancelHealDonorProposalRequest()
{
    if (!state_->healDonorProposalRequest)
        return;
    // The task is cancelled before the record is cleared, because the record holds the handle
    // needed to cancel it.
    state_->healDonorProposalRequest->task.cancel();
    setHealDonorProposalRequest(std::nullopt);
    setHealDonorProposalSearching(std::nullopt);
}

void WorkspaceModel::persistHealFillModeColor(HealFillMode mode)
{
    setHealFillModeColor(mode);
}

void WorkspaceModel::persistHealFillModeBlackAndWhite(HealFillMode mode)
{
    setHealFillModeBlackAndWhite(mode);
}

void WorkspaceModel::showsAnalysisBoundaryDidChange(bool oldValue)
{
    // Setters run their side effect even when the value did not change, so this comparison keeps
    // an equal assignment from rendering again. Code that wants the reaction regardless calls
    // reactToAnalysisBoundary() directly.
    if (oldValue != state_->showsAnalysisBoundary)
        reactToAnalysisBoundary();
}

void WorkspaceModel::reactToAnalysisBoundary()
{
    // Applies only when the boundary is being shown: hiding it leaves the crop tool open, and
    // other tools are kept either way.
    if (state_->showsAnalysisBoundary && state_->activeTool == Tool::crop)
        setActiveTool(std::nullopt);
    requestRender(false);
    invalidateActiveDisplayTransform();
    if (state_->selectedMaskLayerID)
        refreshMaskOverlay();
}

}  // namespace quessel
