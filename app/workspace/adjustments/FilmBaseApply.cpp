// Applying a saved film base to frames: the start (its silent refusals, the run's frames, one
// undo step for all of them, the published progress and the frames waiting for the base), the
// run over the frames one after another with a stop between frames, its report or its notice,
// and the finish on every way out. One frame's work is FilmBaseApplyFrame.cpp.

#include <algorithm>
#include <unordered_set>

#include "app/platform/TaskOwner.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/adjustments/FilmBaseApplyRun.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"

namespace quessel {

void WorkspaceModel::applySavedFilmBase(const brisane::Uuid& baseID, const FrameIDList& frames, bool summarizeInNotice)
{
    // A run started while settling for termination would write after the final save.
    if (state_->deferredTerminationRequested || isExportInProgress() || state_->filmBaseApplyProgress
        || state_->isSettlingForTermination)
        return;
    const SavedFilmBaseList& library = state_->savedFilmBases;
    auto base = std::find_if(library.begin(), library.end(), [&](const SavedFilmBase& saved) { return saved.id == baseID; });
    if (base == library.end())
        return;
    auto run = std::make_shared<FilmBaseApplyRun>();
    run->base = *base;  // a copy: renaming or deleting the base later changes nothing here
    run->summarizeInNotice = summarizeInNotice;
    std::unordered_set<brisane::Uuid> seen;
    for (const brisane::Uuid& frame : frames)
        if (isQueued(frame) && seen.insert(frame).second)
            run->frames.push_back(frame);
    if (run->frames.empty())
        return;

    if (state_->activeTool != Tool::filmBase && state_->previewMode == PreviewMode::negative)
        setPreviewMode(PreviewMode::positive);
    setLastRecipeEditDate(std::nullopt);  // one step of its own, merged with nothing
    commitEdit(run->frames);
    setFilmBaseApplyCancelled(false);
    setFilmBaseApplyReport(std::nullopt);
    resetFilmBaseApplyNotice();
    setFilmBaseApplyProgress(FilmBaseApplyProgress{0, int(run->frames.size())});
    setFilmBaseApplyPendingIDs(FrameIDSet(run->frames.begin(), run->frames.end()));
    setAnalysesInFlight(state_->analysesInFlight + 1);  // a quit settles after the run
    (void)tasks_->start(runFilmBaseApply(std::move(run)));
}

void WorkspaceModel::cancelFilmBaseApply()
{
    if (filmBaseApplyProgress())
        setFilmBaseApplyCancelled(true);  // the apply stops at its next check
}

Task<void> WorkspaceModel::runFilmBaseApply(std::shared_ptr<FilmBaseApplyRun> run)
{
    FilmBaseApplyReport report;
    report.baseName = run->base.name;
    report.total = int(run->frames.size());
    try {
        for (std::size_t at = 0; at < run->frames.size(); ++at) {
            // Read before each frame, never after the last: a stop during it is no stop.
            if (state_->filmBaseApplyCancelled) {
                report.cancelled = true;
                break;
            }
            const brisane::Uuid frame = run->frames[at];
            const FilmBaseApplyFrameOutcome outcome = co_await applySavedFilmBaseToFrame(run, frame);
            if (outcome.kind == FilmBaseApplyFrameOutcome::Kind::applied) {
                ++report.appliedCount;
                if (outcome.withSceneMask)
                    ++report.appliedWithSceneMaskCount;
            } else if (outcome.kind == FilmBaseApplyFrameOutcome::Kind::skipped) {
                report.skips.push_back(
                    FilmBaseApplySkip{brisane::Uuid::random(), outcome.frameName, outcome.reason, outcome.briefReason});
            }
            if (state_->filmBaseApplyProgress)
                modifyFilmBaseApplyProgress([](std::optional<FilmBaseApplyProgress>& progress) { ++progress->completed; });
            if (state_->filmBaseApplyPendingIDs.contains(frame))
                modifyFilmBaseApplyPendingIDs([&](FrameIDSet& pending) { pending.erase(frame); });
        }
    } catch (...) {
        finishFilmBaseApply();
        throw;
    }
    if (run->summarizeInNotice)
        postFilmBaseApplySummary(report, run->frames.front());
    else
        setFilmBaseApplyReport(std::move(report));
    finishFilmBaseApply();
}

void WorkspaceModel::finishFilmBaseApply()
{
    setFilmBaseApplyProgress(std::nullopt);
    setFilmBaseApplyCancelled(false);
    setFilmBaseApplyPendingIDs({});  // frames the run did not reach stop waiting
    setAnalysesInFlight(std::max(0, state_->analysesInFlight - 1));
}

void WorkspaceModel::postFilmBaseApplySummary(const FilmBaseApplyReport& report, const brisane::Uuid& firstFrame)
{
    const std::string quotedName = "\u201C" + report.baseName + "\u201D";
    if (report.skips.empty()) {
        if (!report.cancelled || report.appliedCount > 0) {
            resetFilmBaseApplyNotice();
            return;
        }
        postFilmBaseApplyNotice("Film base not applied: the run was stopped", quotedName + " was not applied: the run was stopped.");
        return;
    }
    const FilmBaseApplySkip& first = report.skips.front();
    const std::string target = state_->activeJobID == firstFrame ? std::string() : " to " + first.frameName;
    postFilmBaseApplyNotice("Film base not applied: " + first.briefReason,
                            quotedName + " was not applied" + target + ": " + first.reason + ".");
}

}  // namespace quessel
