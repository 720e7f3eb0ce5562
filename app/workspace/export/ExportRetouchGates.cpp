// The gates of the export's reuse of the preview's retouching results: the blended denoise made
// for exactly this frame, spots and blend settings, and a sharpen input that is still the
// active frame's own.

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/rendering/PreviewValueTypes.h"

namespace quessel {

bool WorkspaceModel::blendedDenoiseCacheMatches(const BlendedDenoiseCache& entry, const brisane::NegativeConversionJob& job)
{
    return entry.jobID == job.id() && entry.spots == job.recipe.spots && entry.amount == job.recipe.denoiseAmount
           && entry.chromaOnly == job.recipe.denoiseChromaOnly;
}

bool WorkspaceModel::sharpenInputStillCurrent(const SharpenInputKey& key, const brisane::NegativeConversionJob& job,
                                              const std::filesystem::path& decodeURL,
                                              const brisane::QSAnalysisOptions& options,
                                              const brisane::NegativeAutoAnalysis& analysis) const
{
    if (!exportSharesActivePreview(job, decodeURL, options))
        return false;
    const brisane::NegativeConversionJob* queued = this->job(job.id());
    if (!queued)
        return false;
    return sharpenInputKey(queued->id(), queued->recipe, effectiveFilmType(queued->recipe, &analysis)) == key;
}

}  // namespace quessel
