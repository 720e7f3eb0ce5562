// Tone-curve edits of the active frame: a point removed, or any change of the curve, on the
// frame's own curve or on one of its mask layers' curves. The frame is then marked adjusted,
// rendered at once and saved. A curve changes neither the decoded source nor the analysis, so
// nothing is invalidated.

#include <algorithm>

#include "app/workspace/ToneCurveEditScope.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

void WorkspaceModel::removeToneCurvePoint(const ToneCurveEditScope& scope, bool recordUndoStep, int index,
                                          brisane::ToneCurveChannel channel)
{
    replaceActiveToneCurve(scope, recordUndoStep,
                           [index, channel](brisane::ToneCurveSettings& curve) { curve.removePoint(index, channel); });
}

void WorkspaceModel::replaceActiveToneCurve(const ToneCurveEditScope& scope, bool recordUndoStep,
                                            const std::function<void(brisane::ToneCurveSettings&)>& change)
{
    // 1.
    if (!state_->activeJobID)
        return;
    const brisane::Uuid frame = *state_->activeJobID;
    const std::optional<std::size_t> index = jobIndex(frame);
    if (!index)
        return;
    const std::size_t at = *index;

    // The layer is looked up before anything is recorded: a layer the frame does not have
    // changes nothing, so it must not record a step either (which would empty the redo stack).
    std::size_t layer = 0;
    if (!scope.isGlobal()) {
        const std::vector<brisane::MaskLayer>& layers = state_->jobs[at].recipe.maskLayers;
        auto found = std::find_if(layers.begin(), layers.end(),
                                  [&](const brisane::MaskLayer& candidate) { return candidate.id == *scope.maskLayerID; });
        if (found == layers.end())
            return;
        layer = static_cast<std::size_t>(found - layers.begin());
    }

    // 2.
    if (!checkNotAwaitingFilmBase({frame}))
        return;
    if (recordUndoStep) {
        setLastRecipeEditDate(std::nullopt);  // the next drag opens a step of its own
        commitEdit({frame});
    }

    // 3 and 4.
    if (scope.isGlobal()) {
        modifyJobs([&](FrameList& jobs) {
            brisane::NegativeConversionRecipe& recipe = jobs[at].recipe;
            change(recipe.toneCurve);
            recipe.qsToneStartingPointID = "custom";
            recipe.qsToneStartingPointVersion.reset();
        });
    } else {
        modifyJobs([&](FrameList& jobs) { change(jobs[at].recipe.maskLayers[layer].toneCurve); });
        if (state_->maskOverlayVisible)
            setMaskOverlayVisible(false);  // the canvas shows the edited result, not the mask tint
    }

    // 5 to 7.
    markJobAdjusted(at);
    requestRender(false);
    restartLoupeRender();
    refreshMaskOverlay();
    scheduleWorkspaceSave();
}

}  // namespace quessel
