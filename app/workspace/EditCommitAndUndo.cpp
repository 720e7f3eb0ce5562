// Edit commit and undo. Before an operation changes recipes it records one step holding the
// touched frames' whole recipes; a removal records the rows it took away. Undo pops the newest
// step, applies it and keeps its inverse for redo, and the other way round. Continuous edits
// less than 0.8 s apart share one step; a tone-curve or range-slider drag records one step at
// its first change. Removed rows keep their files' access while their step waits in a stack:
// it ends when the step is thrown away (the limit, a new step emptying redo, a dead step, a
// cleared queue).

#include <algorithm>
#include <chrono>
#include <variant>

#include "Brisane/io/InputSourceSelection.h"
#include "app/platform/WallClock.h"
#include "app/workspace/ModelEnvironment.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/persistence/StandardizedPath.h"
#include "app/workspace/ports/BookmarksPort.h"

namespace quessel {

namespace {

using namespace std::chrono_literals;

// Continuous edits closer together than this share one undo step.
constexpr auto coalescingWindow = 800ms;

bool displayGeometryDiffers(const brisane::NegativeConversionRecipe& a, const brisane::NegativeConversionRecipe& b)
{
    return a.rotationDegrees != b.rotationDegrees || a.mirrored != b.mirrored
           || a.straightenDegrees != b.straightenDegrees || a.cropRect != b.cropRect;
}

template <typename Map, typename Value>
void setOrErase(Map& map, const brisane::Uuid& frame, const std::optional<Value>& value)
{
    if (value)
        map.insert_or_assign(frame, *value);
    else
        map.erase(frame);
}

template <typename Map>
void setOrErase(Map& map, const brisane::Uuid& frame, const brisane::Image& image)
{
    if (image.isNull())
        map.erase(frame);
    else
        map.insert_or_assign(frame, image);
}

bool isSubset(const std::set<std::string>& part, const std::set<std::string>& whole)
{
    return std::includes(whole.begin(), whole.end(), part.begin(), part.end());
}

// The RAW file a queued duplicate hands over to the removed row it gives way to.
struct HandedOverRaw {
    std::filesystem::path url;
    std::optional<std::vector<std::uint8_t>> bookmark;
};

}  // namespace

void WorkspaceModel::commitEdit(const FrameIDList& frames)
{
    UndoStep::Recipes recipes;
    for (const brisane::Uuid& frame : frames) {
        const brisane::NegativeConversionJob* queued = job(frame);
        if (!queued)
            continue;
        auto mark = state_->appliedFilmBaseByJobID.find(frame);
        recipes.entries.push_back({frame, queued->recipe,
                                   mark == state_->appliedFilmBaseByJobID.end() ? std::nullopt
                                                                                : std::optional(mark->second)});
    }
    if (recipes.entries.empty())
        return;
    pushUndoStep(UndoStep{std::move(recipes)});
}

void WorkspaceModel::pushUndoStep(UndoStep step)
{
    modifyUndoStack([&](UndoSteps& steps) { steps.push_back(std::move(step)); });
    if (state_->undoStack.size() > undoStepLimit) {
        UndoSteps oldest;
        oldest.push_back(std::move(state_->undoStack.front()));
        modifyUndoStack([](UndoSteps& steps) { steps.erase(steps.begin()); });
        endFileAccessOfDiscardedUndoSteps(oldest);
    }
    if (!state_->redoStack.empty()) {
        endFileAccessOfDiscardedUndoSteps(state_->redoStack);
        modifyRedoStack([](UndoSteps& steps) { steps.clear(); });
    }
}

void WorkspaceModel::commitCoalescedEdit(const brisane::Uuid& frame)
{
    const Date now = environment_->wallClock->now();
    const std::optional<Date> last = state_->lastRecipeEditDate;
    setLastRecipeEditDate(now);
    // A clock that went back gives a negative difference: the edit joins the step too.
    if (last && now - *last < coalescingWindow)
        return;
    commitEdit({frame});
}

bool WorkspaceModel::commitGestureAwareEdit(const brisane::Uuid& frame)
{
    if (!checkNotAwaitingFilmBase({frame}))
        return false;
    if (state_->toneCurveGraphGesture && state_->toneCurveGraphGesture->jobID == frame)
        return commitGestureStep(frame, true);
    if (state_->rangeMaskSliderGesture && state_->rangeMaskSliderGesture->jobID == frame)
        return commitGestureStep(frame, false);
    commitCoalescedEdit(frame);
    return true;
}

// A drag in the tone-curve graph or on a range-mask slider records its step at its first
// change only, however slowly it goes; the coalescing date is left alone.
bool WorkspaceModel::commitGestureStep(const brisane::Uuid& frame, bool toneCurve)
{
    const bool pushed = toneCurve ? state_->toneCurveGraphGesture->didPushSnapshot
                                  : state_->rangeMaskSliderGesture->didPushSnapshot;
    if (pushed)
        return true;
    commitEdit({frame});
    if (toneCurve)
        setToneCurveGraphGesture(ToneCurveGraphGestureState{frame, true});
    else
        setRangeMaskSliderGesture(RangeMaskSliderGestureState{frame, true});
    return true;
}

void WorkspaceModel::undoOrRedo(bool redo)
{
    for (;;) {
        UndoSteps& source = redo ? state_->redoStack : state_->undoStack;
        if (source.empty())
            return;  // nothing left to apply: no render, no save
        UndoStep step = std::move(source.back());
        if (redo)
            modifyRedoStack([](UndoSteps& steps) { steps.pop_back(); });
        else
            modifyUndoStack([](UndoSteps& steps) { steps.pop_back(); });

        std::optional<UndoStep> inverse = applyUndoStep(step);
        if (!inverse) {
            // Every frame of the step has left the queue: it is thrown away, the next one taken.
            UndoSteps discarded;
            discarded.push_back(std::move(step));
            endFileAccessOfDiscardedUndoSteps(discarded);
            continue;
        }
        // Moved between the stacks: neither the limit nor emptying redo applies.
        if (redo)
            modifyUndoStack([&](UndoSteps& steps) { steps.push_back(std::move(*inverse)); });
        else
            modifyRedoStack([&](UndoSteps& steps) { steps.push_back(std::move(*inverse)); });
        break;
    }
    reconcileRangeMaskSession();
    setToneCurveGraphGesture(std::nullopt);
    setLastRecipeEditDate(std::nullopt);
    resumeRenderAtQuietPoint();
    scheduleWorkspaceSave();
}

// Applies the step, consuming what it puts back; a step it could not apply stays whole.
std::optional<WorkspaceModel::UndoStep> WorkspaceModel::applyUndoStep(UndoStep& step)
{
    if (std::holds_alternative<UndoStep::Recipes>(step.value))
        return applyRecipesStep(std::move(step));  // a recipes step holds no file access
    if (auto* removed = std::get_if<UndoStep::RestoreRemovedRows>(&step.value)) {
        if (removed->snapshot.rows.empty())
            return std::nullopt;
        return reinsertRemovedRows(std::move(removed->snapshot));
    }
    const auto& again = std::get<UndoStep::RemoveRowsAgain>(step.value);
    std::optional<QueueRemovalSnapshot> snapshot =
        removeFrames(FrameIDSet(again.jobIDs.begin(), again.jobIDs.end()));
    if (!snapshot)
        return std::nullopt;
    return UndoStep{UndoStep::RestoreRemovedRows{std::move(*snapshot)}};
}

std::optional<WorkspaceModel::UndoStep> WorkspaceModel::applyRecipesStep(UndoStep step)
{
    auto* recipes = std::get_if<UndoStep::Recipes>(&step.value);
    if (!recipes)
        return std::nullopt;
    // 1. Only the frames still queued.
    std::vector<UndoStep::RecipeEntry> kept;
    for (UndoStep::RecipeEntry& entry : recipes->entries)
        if (isQueued(entry.jobID))
            kept.push_back(std::move(entry));
    if (kept.empty())
        return std::nullopt;

    // 2. The inverse holds the recipes as they are now.
    FrameIDList keptIDs;
    for (const UndoStep::RecipeEntry& entry : kept)
        keptIDs.push_back(entry.jobID);
    UndoStep::Recipes inverse;
    for (const brisane::Uuid& frame : keptIDs) {
        auto mark = state_->appliedFilmBaseByJobID.find(frame);
        inverse.entries.push_back({frame, job(frame)->recipe,
                                   mark == state_->appliedFilmBaseByJobID.end() ? std::nullopt
                                                                                : std::optional(mark->second)});
    }

    // 3.
    bool touchedActiveFrame = false;
    for (UndoStep::RecipeEntry& entry : kept) {
        const brisane::Uuid frame = entry.jobID;
        const std::size_t at = *jobIndex(frame);
        const brisane::NegativeConversionJob& before = state_->jobs[at];
        const bool geometryChanged = displayGeometryDiffers(before.recipe, entry.recipe);
        const std::string oldSource = standardizedPath(brisane::qsSourceURL(before, before.recipe.qsInputSource));
        const brisane::QSAnalysisOptions oldOptions = makeAnalysisOptions(before, before.recipe);

        modifyJobs([&](FrameList& jobs) { jobs[at].recipe = std::move(entry.recipe); });
        bumpHealSpotGeneration(frame);
        modifyAppliedFilmBaseByJobID([&](AppliedFilmBasesByFrame& marks) { setOrErase(marks, frame, entry.mark); });

        const brisane::NegativeConversionJob& after = state_->jobs[at];
        const std::string newSource = standardizedPath(brisane::qsSourceURL(after, after.recipe.qsInputSource));
        if (oldSource != newSource)
            invalidateDerivedState(frame, true);
        else if (oldOptions != makeAnalysisOptions(after, after.recipe))
            invalidateDerivedState(frame, false);

        if (!state_->jobs[at].previewState.failure())
            modifyJobs([&](FrameList& jobs) { jobs[at].previewState = brisane::ConversionPreviewState::adjusted(); });
        if (geometryChanged)
            refreshDisplayThumbnail(frame);
        refreshPositiveThumbnail(frame, brisane::Image());
        touchedActiveFrame = touchedActiveFrame || state_->activeJobID == frame;
    }

    // 4. The active frame renders at once; otherwise the user is shown the frame that changed.
    if (touchedActiveFrame) {
        validateSelectedMaskLayer();
        reconcileMaskCanvasTool();
        (void)validPendingLinearPlacement();
        requestRender(false);
        refreshMaskOverlay();
        restartLoupeRender();
    } else {
        selectFrames({keptIDs.front()});
    }
    return UndoStep{std::move(inverse)};
}

std::optional<WorkspaceModel::UndoStep> WorkspaceModel::reinsertRemovedRows(QueueRemovalSnapshot snapshot)
{
    std::vector<RemovedQueueRow>& rows = snapshot.rows;
    if (rows.empty())
        return std::nullopt;

    // 2. Frames added after the removal that duplicate a row give way to it; one whose RAW file
    //    the row lacks hands that file over.
    FrameIDSet duplicates;
    std::vector<std::optional<HandedOverRaw>> handedOver(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const brisane::NegativeConversionJob& removed = rows[row].job;
        const std::set<std::string> rowPaths = jobFilePaths(removed);
        for (const brisane::NegativeConversionJob& queued : state_->jobs) {
            if (duplicates.contains(queued.id()) || snapshot.queueIDsAtRemoval.contains(queued.id()))
                continue;
            if (queued.sourceURL().native() == removed.sourceURL().native()) {
                duplicates.insert(queued.id());
                if (!removed.rawURL && queued.rawURL)
                    handedOver[row] = HandedOverRaw{*queued.rawURL, queued.rawBookmark};
            } else if (isSubset(jobFilePaths(queued), rowPaths)) {
                duplicates.insert(queued.id());
            }
        }
    }
    if (!duplicates.empty()) {
        forgetRemovedFrames(duplicates, false);
        dropFramesFromUndoHistory(duplicates);
    }

    // 3. The rows, in their order, each at its former place (or the end of a shorter queue).
    std::vector<brisane::Uuid> ids;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        RemovedQueueRow& removed = rows[row];
        const brisane::Uuid frame = removed.job.id();
        ids.push_back(frame);
        brisane::NegativeConversionJob job = std::move(removed.job);
        if (job.previewState.is<brisane::ConversionPreviewState::Converting>())
            job.previewState = brisane::ConversionPreviewState::untouched();
        const std::size_t at = std::min(removed.index, state_->jobs.size());
        modifyJobs([&](FrameList& jobs) { jobs.insert(jobs.begin() + static_cast<std::ptrdiff_t>(at), std::move(job)); });
        modifyPersonLabelsByJobID([&](PersonLabelsByFrame& labels) { setOrErase(labels, frame, removed.personLabels); });
        modifyAppliedFilmBaseByJobID(
            [&](AppliedFilmBasesByFrame& marks) { setOrErase(marks, frame, removed.appliedFilmBase); });

        QueueRowImages& images = removed.rowImages;
        const bool hadPictures = !images.thumbnail.isNull() || images.unavailableReason.has_value();
        if (hadPictures) {
            modifyThumbnails([&](ImagesByFrame& map) { setOrErase(map, frame, images.thumbnail); });
            modifyDisplayThumbnails([&](ImagesByFrame& map) { setOrErase(map, frame, images.displayThumbnail); });
            modifyPositiveThumbnails([&](ImagesByFrame& map) { setOrErase(map, frame, images.positiveThumbnail); });
            modifyPositiveThumbnailRecipes(
                [&](RecipesByFrame& map) { setOrErase(map, frame, images.positiveThumbnailRecipe); });
            modifyPositiveThumbnailSources(
                [&](ImagesByFrame& map) { setOrErase(map, frame, images.positiveThumbnailSource); });
            modifyPositiveThumbnailSourceURLs(
                [&](URLsByFrame& map) { setOrErase(map, frame, images.positiveThumbnailSourceURL); });
            modifyThumbnailAnalyses([&](AnalysesByFrame& map) { setOrErase(map, frame, images.thumbnailAnalysis); });
            modifyThumbnailAnalysisKeys(
                [&](AnalysisOptionsByFrame& map) { setOrErase(map, frame, images.thumbnailAnalysisKey); });
            modifyThumbnailUnavailableReasons(
                [&](UnavailableReasonsByFrame& map) { setOrErase(map, frame, images.unavailableReason); });
        }

        bool sourceChanged = false;
        if (handedOver[row]) {
            const brisane::NegativeConversionJob& inserted = state_->jobs[at];
            const std::string before = standardizedPath(brisane::qsSourceURL(inserted, inserted.recipe.qsInputSource));
            modifyJobs([&](FrameList& jobs) {
                jobs[at].rawURL = handedOver[row]->url;
                jobs[at].rawBookmark = handedOver[row]->bookmark;
            });
            const brisane::NegativeConversionJob& paired = state_->jobs[at];
            sourceChanged = before != standardizedPath(brisane::qsSourceURL(paired, paired.recipe.qsInputSource));
            if (sourceChanged)
                replaceJobRecipe(at);
        }

        if (!hadPictures)
            loadQueueThumbnail(frame);
        else if (!sourceChanged)
            refreshPositiveThumbnail(frame, brisane::Image());
    }

    // 4.
    restoreRemovalSelection(snapshot.selectedJobIDs, snapshot.activeJobID);
    return UndoStep{UndoStep::RemoveRowsAgain{std::move(ids)}};
}

void WorkspaceModel::endFileAccessOfDiscardedUndoSteps(const UndoSteps& steps)
{
    for (const UndoStep& step : steps) {
        const auto* removed = std::get_if<UndoStep::RestoreRemovedRows>(&step.value);
        if (!removed)
            continue;  // recipes and removals to redo hold no access
        for (const RemovedQueueRow& row : removed->snapshot.rows)
            endJobFileAccess(row.job);
    }
}

void WorkspaceModel::bumpHealSpotGeneration(const brisane::Uuid& frame)
{
    ++state_->healSpotGenerationByJobID[frame];
}

std::set<std::string> WorkspaceModel::jobFilePaths(const brisane::NegativeConversionJob& job)
{
    std::set<std::string> paths{job.sourceURL().string()};
    if (job.rawURL)
        paths.insert(job.rawURL->string());
    return paths;
}

}  // namespace quessel
