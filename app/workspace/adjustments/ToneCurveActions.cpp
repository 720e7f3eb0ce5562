// The tone-curve editor's structural actions on the active frame: the curve of a scope, a
// channel reset, a point inserted where the graph is clicked, the whole curve reset, and the
// graph gesture that makes one click-and-drag a single undo step. The curve does not enter the
// analysis, so nothing here invalidates the frame's derived state.

#include <algorithm>

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/ToneCurveAdjustMode.h"
#include "app/workspace/ToneCurveEditScope.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

namespace {

// The layer of the scope in the recipe's list, or none.
const brisane::MaskLayer* scopeLayer(const brisane::NegativeConversionRecipe& recipe, const brisane::Uuid& layerID)
{
    auto found = std::find_if(recipe.maskLayers.begin(), recipe.maskLayers.end(),
                              [&](const brisane::MaskLayer& layer) { return layer.id == layerID; });
    return found == recipe.maskLayers.end() ? nullptr : &*found;
}

}  // namespace

brisane::ToneCurveSettings WorkspaceModel::toneCurveSettings(const ToneCurveEditScope& scope) const
{
    const brisane::NegativeConversionJob* frame = activeJob();
    if (!frame)
        return {};
    if (scope.isGlobal())
        return frame->recipe.toneCurve;
    const brisane::MaskLayer* layer = scopeLayer(frame->recipe, *scope.maskLayerID);
    return layer ? layer->toneCurve : brisane::ToneCurveSettings();
}

bool WorkspaceModel::toneCurveScopeExists(const ToneCurveEditScope& scope) const
{
    const brisane::NegativeConversionJob* frame = activeJob();
    return frame && (scope.isGlobal() || scopeLayer(frame->recipe, *scope.maskLayerID));
}

void WorkspaceModel::beginToneCurveGraphGesture(const ToneCurveEditScope& scope)
{
    if (!toneCurveScopeExists(scope) || !state_->activeJobID)
        return;
    setLastRecipeEditDate(std::nullopt);
    setToneCurveGraphGesture(ToneCurveGraphGestureState{*state_->activeJobID, false});
}

void WorkspaceModel::endToneCurveGraphGesture()
{
    setToneCurveGraphGesture(std::nullopt);
    setLastRecipeEditDate(std::nullopt);
    resumeRenderAtQuietPoint();
}

void WorkspaceModel::resetToneCurveChannel(const ToneCurveEditScope& scope, ToneCurveAdjustMode mode)
{
    const brisane::ToneCurveChannel channel = toneCurveChannel(mode);
    const brisane::ToneCurveSettings current = toneCurveSettings(scope);
    brisane::ToneCurveSettings reset = current;
    reset.reset(channel);
    if (reset == current)
        return;  // no step, no render
    replaceActiveToneCurve(scope, true, [channel](brisane::ToneCurveSettings& curve) { curve.reset(channel); });
}

std::optional<int> WorkspaceModel::insertToneCurvePoint(const ToneCurveEditScope& scope,
                                                        brisane::ToneCurveChannel channel, double x, double y)
{
    // 1 and 2.
    if (!toneCurveScopeExists(scope))
        return std::nullopt;
    const brisane::NegativeConversionJob* frame = activeJob();
    brisane::NegativeConversionRecipe recipe = frame->recipe;
    brisane::ToneCurveSettings* curve = &recipe.toneCurve;
    if (!scope.isGlobal()) {
        auto found = std::find_if(recipe.maskLayers.begin(), recipe.maskLayers.end(),
                                  [&](const brisane::MaskLayer& layer) { return layer.id == *scope.maskLayerID; });
        curve = &found->toneCurve;  // the scope exists, so the layer does
    }

    // 3. The curve's own rules refuse ends, neighbours, a full list and non-finite input.
    const std::optional<int> index = curve->addPoint(x, y, channel);
    if (!index)
        return std::nullopt;

    // 4 and 5.
    if (!checkNotAwaitingFilmBase({frame->id()}))
        return std::nullopt;
    beginToneCurveGraphGesture(scope);

    // 6 and 7. The gesture makes this edit record the drag's one step.
    if (!scope.isGlobal() && state_->maskOverlayVisible)
        setMaskOverlayVisible(false);  // the canvas shows the edited result, not the mask tint
    updateActiveRecipe(std::move(recipe), true);
    return index;
}

void WorkspaceModel::commitToneCurveChange(const ToneCurveEditScope& scope, bool recordUndoStep)
{
    replaceActiveToneCurve(scope, recordUndoStep, [](brisane::ToneCurveSettings& curve) { curve = {}; });
}

}  // namespace quessel
