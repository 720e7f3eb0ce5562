// Preparing the detected masks of one frame's export: what the preview's caches hold when the
// export's analysis options are the preview's. Computing the missing ones on the segmentation
// lane comes with the lane's requests and publication.

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/export/ExportMaskPreparation.h"
#include "app/workspace/segmentation/SemanticMaskCurrency.h"

namespace quessel {

namespace {

// The preview's entry of a per-frame cache; empty when it has none.
template <typename Map>
typename Map::mapped_type entryOf(const Map& map, const brisane::Uuid& frame)
{
    const auto found = map.find(frame);
    return found == map.end() ? typename Map::mapped_type() : found->second;
}

}  // namespace

// The frame's rotation as the scene analysis sees it. A frame removed from the queue while it
// exports keeps its export's own rotation: read as 0, a turned frame's sky and ground would be
// looked for in a sideways picture.
int exportMaskRotation(const WorkspaceModel& model, const brisane::NegativeConversionJob& job)
{
    return model.job(job.id()) ? model.displayRotationDegrees(job.id()) : orientedRotationDegrees(job.recipe);
}

Task<ExportMaskPreparation> WorkspaceModel::prepareExportMasks(brisane::NegativeConversionJob job,
                                                               brisane::Image /*sourceImage*/,
                                                               std::optional<brisane::NegativeAutoAnalysis> /*analysis*/,
                                                               std::optional<brisane::QSAnalysisOptions> analysisOptions)
{
    const brisane::Uuid frame = job.id();
    const brisane::NegativeConversionRecipe& recipe = job.recipe;

    // 1. A rotation other than the one the scene analysis was fed drops its derived caches.
    noteSceneAnalysisRotation(frame, exportMaskRotation(*this, job));

    // 2. The preview's caches count only for the analysis the preview made.
    const auto storedOptions = state_->analysisKeys.find(frame);
    const std::optional<brisane::QSAnalysisOptions> previewOptions =
        storedOptions == state_->analysisKeys.end() ? std::nullopt : std::optional(storedOptions->second);
    ExportMaskPreparation preparation;
    if (previewOptions == analysisOptions) {
        preparation.cachedBitmaps = cachedComponentMasks(frame, recipe);
        preparation.cachedOutcomes = entryOf(state_->segmentationOutcomes, frame);
        preparation.cachedSemanticStatuses = cachedSemanticStatuses(frame, recipe);
        preparation.cachedCouldNotRun = entryOf(state_->segmentationCouldNotRun, frame);
        preparation.cachedSemanticCouldNotRun = cachedSemanticCouldNotRun(frame, recipe);
    }
    co_return preparation;
}

}  // namespace quessel
