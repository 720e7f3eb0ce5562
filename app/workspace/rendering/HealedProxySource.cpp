// The frame's proxy with its heal spots. Not built yet.

#include "Brisane/model/QSAnalysisOptions.h"
#include "app/platform/Task.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

Task<std::optional<brisane::Image>> WorkspaceModel::healedProxySource(brisane::Uuid,
                                                                      brisane::NegativeConversionRecipe,
                                                                      brisane::Image, std::filesystem::path,
                                                                      brisane::QSAnalysisOptions)
{
    noteNotYetBuilt("healedProxySource()");
    co_return std::nullopt;
}

}  // namespace quessel
