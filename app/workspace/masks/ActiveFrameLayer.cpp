/*
 * Turns a layer's id into its positions in the queue and the active frame's recipe, stopping at
 * the first lookup that fails.
 */
#include "app/workspace/masks/ActiveFrameLayer.h"

#include <algorithm>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

std::optional<ActiveFrameLayerPlace> activeFrameLayerPlace(const WorkspaceModel& model, const brisane::Uuid& layer)
{
    const std::optional<brisane::Uuid> frame = model.activeJobID();
    const std::optional<std::size_t> index = frame ? model.jobIndex(*frame) : std::nullopt;
    if (!index)
        return std::nullopt;
    const auto& layers = model.jobs()[*index].recipe.maskLayers;
    const auto found = std::ranges::find(layers, layer, &brisane::MaskLayer::id);
    if (found == layers.end())
        return std::nullopt;
    // These are plain indexes, valid only until the queue or the frame's layer list changes, so
    // look them up again after such an edit.
    return ActiveFrameLayerPlace{*frame, *index, static_cast<std::size_t>(found - layers.begin())};
}

}  // namespace quessel
