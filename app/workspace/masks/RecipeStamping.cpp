// Recipe stamping and the adjusted mark: two small bookkeeping operations many actions share.
// The stamp keeps the stored recipe (and so the workspace file and the sidecar) in step with the
// analysis the render uses; it is not an edit: no undo step, no render, no preview state.

#include "Brisane/engine/CoreImageConversionEngine.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/RecipeAnalysisStamp.h"

namespace quessel {

namespace {

// The four members a stamp writes, as the recipe should hold them after the analysis.
struct AnalysisStamp {
    brisane::QSInputSource resolvedInputSource;
    std::string analysisVersion;
    std::optional<std::string> profileVersion;
    std::optional<brisane::QSFilmTypeDetection> filmTypeDetection;

    static AnalysisStamp of(const brisane::NegativeConversionRecipe& recipe, const brisane::QSAnalysisOptions& options,
                            const brisane::NegativeAutoAnalysis& analysis)
    {
        AnalysisStamp stamp{options.inputSource, brisane::CoreImageConversionEngine::qsAnalysisVersion, {}, {}};
        // A version once stored for a profile other than neutral is never replaced here.
        if (recipe.qsConversionProfile != brisane::QSConversionProfile::neutral)
            stamp.profileVersion =
                recipe.qsConversionProfileVersion.value_or(brisane::CoreImageConversionEngine::qsConversionProfileVersion);
        if (recipe.conversionStage != brisane::ConversionStage::identity)
            stamp.filmTypeDetection = analysis.filmTypeDetection;
        return stamp;
    }

    bool isHeldBy(const brisane::NegativeConversionRecipe& recipe) const
    {
        return recipe.qsResolvedInputSource == resolvedInputSource && recipe.qsAnalysisVersion == analysisVersion
            && recipe.qsConversionProfileVersion == profileVersion && recipe.qsFilmTypeDetection == filmTypeDetection;
    }

    void writeInto(brisane::NegativeConversionRecipe& recipe) const
    {
        recipe.qsResolvedInputSource = resolvedInputSource;
        recipe.qsAnalysisVersion = analysisVersion;
        recipe.qsConversionProfileVersion = profileVersion;
        recipe.qsFilmTypeDetection = filmTypeDetection;
    }
};

}  // namespace

void stampRecipeCopyWithAnalysis(brisane::NegativeConversionRecipe& recipe, const brisane::QSAnalysisOptions& options,
                                 const brisane::NegativeAutoAnalysis& analysis)
{
    AnalysisStamp::of(recipe, options, analysis).writeInto(recipe);
}

void WorkspaceModel::stampRecipeWithAnalysis(const brisane::Uuid& frame, const brisane::QSAnalysisOptions& options,
                                             const brisane::NegativeAutoAnalysis& analysis)
{
    const std::optional<std::size_t> index = jobIndex(frame);
    if (!index)
        return;  // the frame left the queue while the work ran
    const AnalysisStamp stamp = AnalysisStamp::of(state_->jobs[*index].recipe, options, analysis);
    if (stamp.isHeldBy(state_->jobs[*index].recipe))
        return;
    modifyJobs([&](FrameList& jobs) { stamp.writeInto(jobs[*index].recipe); });
    scheduleWorkspaceSave();
}

void WorkspaceModel::markJobAdjusted(std::size_t index)
{
    if (index >= state_->jobs.size() || state_->jobs[index].previewState.failure())
        return;  // a failed frame keeps its state and message
    modifyJobs([index](FrameList& jobs) { jobs[index].previewState = brisane::ConversionPreviewState::adjusted(); });
}

}  // namespace quessel
