// The gates of the export's reuse of the preview's retouching results. Not built yet.

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "app/workspace/rendering/PreviewValueTypes.h"

namespace quessel {

bool WorkspaceModel::blendedDenoiseCacheMatches(const BlendedDenoiseCache&, const brisane::NegativeConversionJob&)
{
    return false;
}

bool WorkspaceModel::sharpenInputStillCurrent(const SharpenInputKey&, const brisane::NegativeConversionJob&,
                                              const std::filesystem::path&, const brisane::QSAnalysisOptions&,
                                              const brisane::NegativeAutoAnalysis&) const
{
    return false;
}

}  // namespace quessel
