// Preparing the detected masks of one frame's export: the preview's caches when the export's
// analysis is the preview's, the rest on the segmentation lane.

#include "Brisane/analysis/NegativeAutoAnalysis.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "Brisane/model/QSAnalysisOptions.h"
#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/export/ExportMaskPreparation.h"

namespace quessel {

Task<ExportMaskPreparation> WorkspaceModel::prepareExportMasks(brisane::NegativeConversionJob /*job*/,
                                                               brisane::Image /*sourceImage*/,
                                                               std::optional<brisane::NegativeAutoAnalysis> /*analysis*/,
                                                               std::optional<brisane::QSAnalysisOptions> /*analysisOptions*/)
{
    noteNotYetBuilt("prepareExportMasks(job:sourceImage:analysis:analysisOptions:)");
    co_return ExportMaskPreparation{};
}

}  // namespace quessel
