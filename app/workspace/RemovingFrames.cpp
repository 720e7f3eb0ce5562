// Frames leaving the queue: removed by the user (undoable: the snapshot holds everything the
// undo puts back), cleared with the whole queue, or given way to a removed row that an undo
// brings back. Whatever way a frame leaves, every per-frame state the model keeps for it goes
// in one pass: one write to the queue, one selection change and one scheduled save.

#include <algorithm>
#include <variant>

#include "app/workspace/FrameSlot.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/ports/BookmarksPort.h"

namespace quessel {

namespace {

// The entry is copied out, so a snapshot keeps its value after forgetRemovedFrames erases the
// map's own. An empty optional records that the frame had no entry.
template <typename Map>
std::optional<typename Map::mapped_type> entryOf(const Map& map, const brisane::Uuid& frame)
{
    auto found = map.find(frame);
    return found == map.end() ? std::nullopt : std::optional(found->second);
}

// Like entryOf, but absence is given as a default-constructed image instead of an empty optional.
template <typename Map>
brisane::Image imageOf(const Map& map, const brisane::Uuid& frame)
{
    auto found = map.find(frame);
    return found == map.end() ? brisane::Image() : found->second;
}

}  // namespace

// The rows leave the queue first, and the undo step is recorded only when something left. A set
// that names no queued frame therefore adds nothing to the undo stack.
void WorkspaceModel::removeFromQueue(const FrameIDSet& frames)
{
    std::optional<QueueRemovalSnapshot> snapshot = removeFrames(frames);
    if (!snapshot)
        return;
    setLastRecipeEditDate(std::nullopt);  // the next edit opens a step of its own
    // The snapshot moves into the step, so from here the undo history owns the copies of the
    // removed rows.
    pushUndoStep(UndoStep{UndoStep::RestoreRemovedRows{std::move(*snapshot)}});
}

// Works in two phases: everything the undo needs is copied while the frames are still queued, then
// forgetRemovedFrames erases the live state. Returns nothing, with no state changed, when none of
// the frames is queued.
std::optional<WorkspaceModel::QueueRemovalSnapshot> WorkspaceModel::removeFrames(const FrameIDSet& frames)
{
    // 1 and 2.
    QueueRemovalSnapshot snapshot;
    // This refers to the live queue, not a copy, so all reading through it has to come before
    // forgetRemovedFrames shortens it.
    const FrameList& jobs = state_->jobs;
    for (std::size_t index = 0; index < jobs.size(); ++index) {
        const brisane::Uuid& frame = jobs[index].id();
        if (!frames.contains(frame))
            continue;
        // The index is the place in the queue before any row leaves. Removing the second and
        // fourth of five rows records 1 and 3, not 1 and 2, and the rows are stored in ascending
        // order of index.
        RemovedQueueRow row{jobs[index], index, entryOf(state_->personLabelsByJobID, frame),
                            entryOf(state_->appliedFilmBaseByJobID, frame), {}};
        QueueRowImages& images = row.rowImages;
        images.thumbnail = imageOf(state_->thumbnails, frame);
        images.displayThumbnail = imageOf(state_->displayThumbnails, frame);
        images.positiveThumbnail = imageOf(state_->positiveThumbnails, frame);
        images.positiveThumbnailRecipe = entryOf(state_->positiveThumbnailRecipes, frame);
        images.positiveThumbnailSource = imageOf(state_->positiveThumbnailSources, frame);
        images.positiveThumbnailSourceURL = entryOf(state_->positiveThumbnailSourceURLs, frame);
        images.thumbnailAnalysis = entryOf(state_->thumbnailAnalyses, frame);
        images.thumbnailAnalysisKey = entryOf(state_->thumbnailAnalysisKeys, frame);
        images.unavailableReason = entryOf(state_->thumbnailUnavailableReasons, frame);
        snapshot.rows.push_back(std::move(row));
    }
    if (snapshot.rows.empty())
        return std::nullopt;

    // 3 to 5.
    snapshot.selectedJobIDs = state_->selectedJobIDs;
    // Selection and active frame are recorded before the erasing, because selectFrames, called at
    // its end, may replace both.
    snapshot.activeJobID = state_->activeJobID;
    FrameIDSet removed;
    // The ids of the whole queue are kept, those of the leaving frames included, so this too must
    // run before the queue is written.
    for (const brisane::NegativeConversionJob& queued : jobs)
        snapshot.queueIDsAtRemoval.insert(queued.id());
    for (const RemovedQueueRow& row : snapshot.rows) {
        bumpHealSpotGeneration(row.job.id());
        removed.insert(row.job.id());
    }
    // File access is left open here, since the undo step can bring these rows back.
    forgetRemovedFrames(removed, false);
    return snapshot;
}

// The order matters: the brush session and file access end while the jobs still exist, then the
// queue shrinks, then the per-frame state goes, and the selection is settled last against the
// shortened queue. With endFileAccess the frames' source and raw files are given up as well.
void WorkspaceModel::forgetRemovedFrames(const FrameIDSet& frames, bool endFileAccess)
{
    auto listed = [&frames](const brisane::Uuid& frame) { return frames.contains(frame); };
    // 1 and 2.
    if (state_->activeJobID && listed(*state_->activeJobID))
        endBrushTool();
    // This has to precede the write to the queue, because the URLs to release are read from the
    // jobs themselves.
    if (endFileAccess)
        for (const brisane::NegativeConversionJob& queued : state_->jobs)
            if (listed(queued.id()))
                endJobFileAccess(queued);

    // 3. One write to the queue.
    modifyJobs([&](FrameList& jobs) {
        // The remaining jobs keep their relative order, but their positions shift, so an index
        // taken before this point no longer fits.
        std::erase_if(jobs, [&](const brisane::NegativeConversionJob& queued) { return listed(queued.id()); });
    });
    // 4. The running pass learns it was cancelled; its slots are the render loop's.
    if (state_->renderPassJobID && listed(*state_->renderPassJobID) && state_->renderPassTask)
        state_->renderPassTask->cancel();

    // 5. Each map only announces when it held the frame.
    auto forget = [this](auto modify, const auto& map, const brisane::Uuid& frame) {
        // The check comes first because calling a modify method counts as a change even if nothing
        // would be erased.
        if (map.contains(frame))
            (this->*modify)([&](auto& entries) { entries.erase(frame); });
    };
    using M = WorkspaceModel;
    for (const brisane::Uuid& frame : frames) {
        // A member template has no single address, so each call names the std::function instance
        // it wants. The type inside must be that of the map being modified, which the generic
        // lambda in forget then converts to.
        forget(&M::modifyThumbnails<std::function<void(ImagesByFrame&)>>, state_->thumbnails, frame);
        forget(&M::modifySourcePreviews<std::function<void(ImagesByFrame&)>>, state_->sourcePreviews, frame);
        forget(&M::modifySourcePreviewURLs<std::function<void(URLsByFrame&)>>, state_->sourcePreviewURLs, frame);
        forget(&M::modifyRenderedPreviews<std::function<void(ImagesByFrame&)>>, state_->renderedPreviews, frame);
        forget(&M::modifyFullPreviewsBehindProxies<std::function<void(ImagesByFrame&)>>,
               state_->fullPreviewsBehindProxies, frame);
        forget(&M::modifyDenoisePreviewFrameJobIDs<std::function<void(FrameIDSet&)>>,
               state_->denoisePreviewFrameJobIDs, frame);
        // Analyses are handled apart from the other maps because the clipped-channel notice has to
        // be refreshed once the entry is gone.
        if (state_->analyses.contains(frame)) {
            modifyAnalyses([&](AnalysesByFrame& analyses) { analyses.erase(frame); });
            refreshClippedChannelNotice();
        }
        forget(&M::modifyAnalysisKeys<std::function<void(AnalysisOptionsByFrame&)>>, state_->analysisKeys, frame);
        forget(&M::modifyThumbnailAnalyses<std::function<void(AnalysesByFrame&)>>, state_->thumbnailAnalyses, frame);
        forget(&M::modifyThumbnailAnalysisKeys<std::function<void(AnalysisOptionsByFrame&)>>,
               state_->thumbnailAnalysisKeys, frame);
        forget(&M::modifyDisplayThumbnails<std::function<void(ImagesByFrame&)>>, state_->displayThumbnails, frame);
        forget(&M::modifyDisplaySourcePreviews<std::function<void(ImagesByFrame&)>>, state_->displaySourcePreviews,
               frame);
        forget(&M::modifyDisplaySourceTransforms<std::function<void(DisplayTransformsByFrame&)>>,
               state_->displaySourceTransforms, frame);
        forget(&M::modifyPositiveThumbnails<std::function<void(ImagesByFrame&)>>, state_->positiveThumbnails, frame);
        forget(&M::modifyPositiveThumbnailRecipes<std::function<void(RecipesByFrame&)>>,
               state_->positiveThumbnailRecipes, frame);
        // The task is cancelled before its entry goes, as the erase discards the handle held here
        // and invalidates the iterator.
        if (auto task = state_->positiveThumbnailTasks.find(frame); task != state_->positiveThumbnailTasks.end()) {
            task->second.cancel();
            modifyPositiveThumbnailTasks([&](TasksByFrame& tasks) { tasks.erase(frame); });
        }
        forget(&M::modifyPositiveThumbnailSources<std::function<void(ImagesByFrame&)>>,
               state_->positiveThumbnailSources, frame);
        forget(&M::modifyPositiveThumbnailSourceURLs<std::function<void(URLsByFrame&)>>,
               state_->positiveThumbnailSourceURLs, frame);
        forget(&M::modifyThumbnailUnavailableReasons<std::function<void(UnavailableReasonsByFrame&)>>,
               state_->thumbnailUnavailableReasons, frame);
        forget(&M::modifyProxySources<std::function<void(ImagesByFrame&)>>, state_->proxySources, frame);
        forget(&M::modifyPersonLabelsByJobID<std::function<void(PersonLabelsByFrame&)>>, state_->personLabelsByJobID,
               frame);
        forget(&M::modifyAppliedFilmBaseByJobID<std::function<void(AppliedFilmBasesByFrame&)>>,
               state_->appliedFilmBaseByJobID, frame);
        // The healed caches are single slots rather than maps, so each is emptied only when it
        // holds this frame; a result for another frame stays.
        if (slotHoldsFrame(state_->healedFullCache, frame))
            setHealedFullCache(std::nullopt);
        if (slotHoldsFrame(state_->healedProxyCache, frame))
            setHealedProxyCache(std::nullopt);
        // Unlike the map entries above, these four are called for every listed frame without a
        // check first.
        invalidateDenoiseState(frame);
        invalidateSharpenState(frame);
        invalidateLoupeTiles(frame);
        invalidateSegmentationState(frame);
    }

    // 6.
    if (std::any_of(state_->previewLRU.begin(), state_->previewLRU.end(), listed))
        modifyPreviewLRU([&](FrameIDList& lru) { std::erase_if(lru, listed); });

    // 7. The selection without the frames, else the first frame of the queue, else nothing.
    FrameIDSet remaining;
    // Take a queue A, B, C with A and B selected and A active. Removing A leaves B, which was
    // already selected, so selectFrames finds nothing newly selected and activates B as the first
    // selected frame in the queue.
    std::copy_if(state_->selectedJobIDs.begin(), state_->selectedJobIDs.end(),
                 std::inserter(remaining, remaining.end()), [&](const brisane::Uuid& frame) { return !listed(frame); });
    // With the queue now empty, remaining stays empty too, and selectFrames leaves no frame
    // active.
    if (remaining.empty() && !state_->jobs.empty())
        remaining.insert(state_->jobs.front().id());
    // The queue must already be shortened, because selectFrames looks for the frame to activate in
    // it. When the active frame stays the same it returns without scheduling a save, so the save
    // below is still needed.
    selectFrames(remaining);

    // 8.
    scheduleWorkspaceSave();
}

// A job can refer to two files, its source and an optional raw file, and access to each is ended
// separately.
void WorkspaceModel::endJobFileAccess(const brisane::NegativeConversionJob& job)
{
    BookmarksPort& bookmarks = *environment_->bookmarks;
    bookmarks.endAccess(job.sourceURL());  // submitted to the bookmarks queue, not awaited
    if (job.rawURL)
        bookmarks.endAccess(*job.rawURL);
}

// Both stacks are filtered, so neither an undo nor a redo keeps recipe entries or repeated
// removals for these frames.
void WorkspaceModel::dropFramesFromUndoHistory(const FrameIDSet& frames)
{
    modifyUndoStack([&](UndoSteps& steps) { steps = undoStepsWithoutFrames(std::move(steps), frames); });
    modifyRedoStack([&](UndoSteps& steps) { steps = undoStepsWithoutFrames(std::move(steps), frames); });
}

// Recipe steps and repeated removals lose the listed frames, and a step left with nothing is
// dropped so that no undo is spent on it. A recipe step for A and B survives with B when A is
// listed; a step for A alone disappears. Other kinds of step pass through, and the order is kept.
WorkspaceModel::UndoSteps WorkspaceModel::undoStepsWithoutFrames(UndoSteps steps, const FrameIDSet& frames)
{
    UndoSteps kept;
    kept.reserve(steps.size());
    for (UndoStep& step : steps) {
        if (auto* recipes = std::get_if<UndoStep::Recipes>(&step.value)) {
            std::erase_if(recipes->entries,
                          [&](const UndoStep::RecipeEntry& entry) { return frames.contains(entry.jobID); });
            if (recipes->entries.empty())
                continue;
        } else if (auto* again = std::get_if<UndoStep::RemoveRowsAgain>(&step.value)) {
            std::erase_if(again->jobIDs, [&](const brisane::Uuid& frame) { return frames.contains(frame); });
            if (again->jobIDs.empty())
                continue;
        }
        kept.push_back(std::move(step));  // a removal to undo is kept whole
    }
    return kept;
}

// The rows have to be back in the queue before this call, because ids that are not queued are
// filtered out. If none remains, the current selection is left alone.
void WorkspaceModel::restoreRemovalSelection(const FrameIDSet& selection, const std::optional<brisane::Uuid>& active)
{
    FrameIDSet kept;
    std::copy_if(selection.begin(), selection.end(), std::inserter(kept, kept.end()),
                 [this](const brisane::Uuid& frame) { return isQueued(frame); });
    if (kept.empty())
        return;
    // The recorded active frame becomes the one newly selected frame, which selectFrames activates.
    if (active && kept.contains(*active)) {
        // Suppose A, B and C are kept and B was active. The selection is first set to A and C
        // without activating anything, so selectFrames then sees B as the only new id and
        // activates it. Otherwise it could pick whichever new frame is lowest in the queue.
        FrameIDSet others = kept;
        others.erase(*active);
        setSelectedJobIDs(std::move(others));
    }
    // If the recorded active frame is not among those kept, the usual rule in selectFrames chooses
    // one.
    selectFrames(kept);
}

bool WorkspaceModel::isQueued(const brisane::Uuid& frame) const
{
    return jobIndex(frame).has_value();
}

}  // namespace quessel
