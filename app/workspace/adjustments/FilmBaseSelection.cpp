// A frame's film base: what it carries (automatic estimation, a sample picked on the image, or a
// saved base applied from the library), when film-base work may start, going back to automatic
// estimation, and what happens to a sample when the frame starts decoding another file. A mark
// of a saved base counts only while the frame's recipe has a sample: every reader here ignores
// a mark without one, and every hand removal of a sample removes its mark too.

#include "Brisane/io/InputSourceSelection.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/FilmTypeImpliedByBaseSample.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

std::string appliedFilmBaseName(const WorkspaceModel::AppliedFilmBaseMark& mark, const std::vector<SavedFilmBase>& library)
{
    for (const SavedFilmBase& base : library)
        if (base.id == mark.baseID)
            return base.name;
    return mark.name;
}

std::optional<std::string> WorkspaceModel::filmBaseBusyReason() const
{
    if (state_->filmBaseApplyProgress)
        return "A film base is already being applied";
    if (isExportInProgress())
        return "Export work is in progress";
    if (state_->deferredTerminationRequested)
        return "The app is quitting when the export finishes";
    return std::nullopt;
}

WorkspaceModel::FilmBaseSelection WorkspaceModel::activeFilmBaseSelection() const
{
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active || !active->recipe.filmBaseSample)
        return {};
    auto mark = state_->appliedFilmBaseByJobID.find(active->id());
    if (mark == state_->appliedFilmBaseByJobID.end())
        return {FilmBaseSelection::Kind::manualPick, {}, {}};
    return {FilmBaseSelection::Kind::applied, mark->second.baseID, appliedFilmBaseName(mark->second, state_->savedFilmBases)};
}

std::optional<std::string> WorkspaceModel::filmBaseSelectionForFrame(const brisane::Uuid& frame) const
{
    const brisane::NegativeConversionJob* queued = job(frame);
    if (!queued || !queued->recipe.filmBaseSample)
        return std::nullopt;
    auto mark = state_->appliedFilmBaseByJobID.find(frame);
    if (mark == state_->appliedFilmBaseByJobID.end())
        return std::nullopt;
    return appliedFilmBaseName(mark->second, state_->savedFilmBases);
}

void WorkspaceModel::restoreAutomaticFilmBase()
{
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active || !active->recipe.filmBaseSample)
        return;
    setLastRecipeEditDate(std::nullopt);  // a step of its own, never merged with a slider edit
    brisane::NegativeConversionRecipe recipe = active->recipe;
    recipe.filmBaseSample.reset();
    if (!updateActiveRecipe(std::move(recipe), true))
        return;  // the frame waits for a film base; the edit path told the user
    if (state_->activeJobID)
        modifyAppliedFilmBaseByJobID([&](AppliedFilmBasesByFrame& marks) { marks.erase(*state_->activeJobID); });
    refreshAppliedFilmBaseNames();
    setLastRecipeEditDate(std::nullopt);
    setFilmBaseSampleMessage("Automatic film-base estimation restored.");
    setFilmBaseSampleMessageIsError(false);
}

bool WorkspaceModel::filmTypeOnlyGuessed(const brisane::NegativeConversionJob& frame) const
{
    const brisane::NegativeConversionRecipe& recipe = frame.recipe;
    if (recipe.conversionStage != brisane::ConversionStage::logDensity || recipe.filmType != brisane::FilmType::automatic
        || !recipe.filmBaseSample)
        return false;
    auto analysis = state_->analyses.find(frame.id());
    if (analysis == state_->analyses.end()
        || analysis->second.filmTypeDetection.classification != brisane::QSFilmTypeClassification::uncertain)
        return false;
    return !filmTypeImpliedByBaseSample(*recipe.filmBaseSample).has_value();
}

void WorkspaceModel::clearFilmBaseIfInputSourceChanged(const brisane::Uuid& frame, brisane::NegativeConversionRecipe& recipe)
{
    if (!recipe.filmBaseSample)
        return;
    recipe.filmBaseSample.reset();
    if (state_->appliedFilmBaseByJobID.contains(frame))
        modifyAppliedFilmBaseByJobID([&](AppliedFilmBasesByFrame& marks) { marks.erase(frame); });
    if (state_->activeJobID == frame) {
        setFilmBaseSampleMessage("Input Source changed. Pick Film Base again for this source.");
        setFilmBaseSampleMessageIsError(false);
    }
}

void WorkspaceModel::replaceJobRecipe(std::size_t index)
{
    const brisane::Uuid frame = state_->jobs.at(index).id();
    brisane::NegativeConversionRecipe recipe = state_->jobs[index].recipe;
    clearFilmBaseIfInputSourceChanged(frame, recipe);
    if (!(recipe == state_->jobs[index].recipe))
        modifyJobs([&](FrameList& jobs) { jobs[index].recipe = std::move(recipe); });
    invalidateDerivedState(frame, true);
    if (!state_->jobs[index].previewState.failure())
        modifyJobs([&](FrameList& jobs) { jobs[index].previewState = brisane::ConversionPreviewState::adjusted(); });
    if (state_->activeJobID == frame) {
        requestRender(false);
        restartLoupeRender();
        refreshMaskOverlay();
    } else {
        refreshPositiveThumbnail(frame, brisane::Image());
    }
}

}  // namespace quessel
