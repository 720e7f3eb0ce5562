// Turning an export's mask preparation into the component bitmaps of its render, and the
// refusal of the first enabled layer with adjustments whose detected mask could not be had.

#include "app/platform/Tasks.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/export/ExportMaskPreparation.h"

namespace quessel {

ExportMaskRefusal::ExportMaskRefusal(std::string kind, std::string layerName, std::optional<std::string> reason)
    : std::runtime_error("Its " + kind + " mask (layer \"" + layerName
                         + "\") could not be prepared, so nothing was written."
                         + (reason && !reason->empty() ? " " + *reason : std::string()))
    , kind_(std::move(kind))
    , layerName_(std::move(layerName))
    , reason_(std::move(reason))
{
}

ExportMaskRefusal ExportMaskRefusal::maskNotPrepared(const std::string& kind, const std::string& layerName,
                                                     const std::optional<std::string>& reason)
{
    return ExportMaskRefusal(kind, layerName, reason);
}

std::map<brisane::Uuid, brisane::Image> WorkspaceModel::exportComponentMasks(
    const brisane::NegativeConversionRecipe& /*recipe*/, const ExportMaskPreparation& preparation) const
{
    noteNotYetBuilt("exportComponentMasks(recipe:preparation:)");
    return preparation.cachedBitmaps;
}

}  // namespace quessel
