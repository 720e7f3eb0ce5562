// Paint and Erase of the brush. On a layer's first component Erase is kept per stroke, so the
// switch only changes the component's mode; on a later component the mode itself adds or takes
// away, so switching on one that already holds strokes starts a new brush component after it
// and the strokes painted so far keep their meaning.

#include <algorithm>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

void WorkspaceModel::setBrushPaintMode(brisane::MaskCombineMode mode)
{
    if (mode != brisane::MaskCombineMode::add && mode != brisane::MaskCombineMode::subtract)
        return;
    const std::optional<BrushTarget> target = activeBrushTarget();
    const std::optional<brisane::Uuid> frame = state_->activeJobID;
    const std::optional<std::size_t> index = frame ? jobIndex(*frame) : std::nullopt;
    if (!target || !index)
        return;
    const auto& layers = state_->jobs[*index].recipe.maskLayers;
    const auto foundLayer = std::ranges::find(layers, target->layerID, &brisane::MaskLayer::id);
    if (foundLayer == layers.end())
        return;
    const auto& components = foundLayer->components;
    const auto found = std::ranges::find(components, target->componentID, &brisane::MaskComponent::id);
    if (found == components.end() || found->mode == mode)
        return;
    const auto layerAt = static_cast<std::size_t>(foundLayer - layers.begin());
    const auto componentAt = static_cast<std::size_t>(found - components.begin());
    if (!checkNotAwaitingFilmBase({*frame}))
        return;
    setLastRecipeEditDate(std::nullopt);
    commitEdit({*frame});

    if (componentAt > 0 && !found->brushStrokes.empty()) {
        brisane::MaskComponent next(brisane::MaskKind::brush);
        next.mode = mode;
        next.edgeFeather = found->edgeFeather;
        const brisane::Uuid nextID = next.id;
        modifyJobs([&](FrameList& jobs) {
            auto& edited = jobs[*index].recipe.maskLayers[layerAt].components;
            edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(componentAt) + 1, std::move(next));
        });
        markJobAdjusted(*index);
        setActiveBrushComponentID(nextID);
        startBrushCanvasTool(target->layerID, nextID);
        requestRender(false);
        refreshMaskOverlay();
        scheduleWorkspaceSave();
        resetBrushIntensityForEmptyComponent(target->layerID, nextID);
        return;
    }
    modifyJobs([&](FrameList& jobs) { jobs[*index].recipe.maskLayers[layerAt].components[componentAt].mode = mode; });
    markJobAdjusted(*index);
    requestRender(false);
    refreshMaskOverlay();
    scheduleWorkspaceSave();
    resetBrushIntensityForEmptyComponent(target->layerID, target->componentID);
}

}  // namespace quessel
