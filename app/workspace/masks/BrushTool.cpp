// Turning the brush on for a brush component, the intensity a fresh component starts with, and
// the short brush notice of the status strip.

#include <algorithm>
#include <chrono>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/platform/Sleep.h"
#include "app/platform/TaskOwner.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

namespace {

using namespace std::chrono_literals;

constexpr auto maskBrushNoticeDuration = 2500ms;

}  // namespace

void WorkspaceModel::activateBrushComponent(const brisane::Uuid& layer, const brisane::Uuid& component)
{
    const bool alreadyThere = state_->activeBrushComponentID == component && isBrushCanvasTool(layer, component);
    if (state_->selectedMaskLayerID != layer)
        selectMaskLayer(layer);  // enters the mask tool as well
    else if (state_->activeTool != Tool::mask)
        setActiveTool(Tool::mask);
    startBrushCanvasTool(layer, component);
    setActiveBrushComponentID(component);
    if (!alreadyThere)
        resetBrushIntensityForEmptyComponent(layer, component);
}

void WorkspaceModel::startBrushCanvasTool(const brisane::Uuid& layer, const brisane::Uuid& component)
{
    if (isBrushCanvasTool(layer, component))
        return;
    if (state_->semanticMaskEditing)
        endSemanticMaskSession();
    endRangeMaskSession();  // nothing happens when none is open
    setPendingLinearPlacement(std::nullopt);
    setActiveMaskCanvasTool(EditorMaskCanvasTool{EditorMaskCanvasTool::Kind::brush, layer, component});
}

void WorkspaceModel::resetBrushIntensityForEmptyComponent(const brisane::Uuid& layer, const brisane::Uuid& component)
{
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active)
        return;
    const auto& layers = active->recipe.maskLayers;
    const auto foundLayer = std::ranges::find(layers, layer, &brisane::MaskLayer::id);
    if (foundLayer == layers.end())
        return;
    const auto found = std::ranges::find(foundLayer->components, component, &brisane::MaskComponent::id);
    if (found == foundLayer->components.end() || found->kind != brisane::MaskKind::brush || !found->brushStrokes.empty())
        return;
    setMaskBrushIntensity(1.0);
}

void WorkspaceModel::postMaskBrushNotice(const std::string& text)
{
    if (state_->maskBrushNoticeTask)
        state_->maskBrushNoticeTask->cancel();
    const brisane::Uuid token = brisane::Uuid::random();
    setMaskBrushNoticeToken(token);
    setMaskBrushNotice(text);
    setMaskBrushNoticeTask(tasks_->start(clearMaskBrushNoticeLater(token)));
}

Task<void> WorkspaceModel::clearMaskBrushNoticeLater(brisane::Uuid token)
{
    co_await sleepFor(maskBrushNoticeDuration);  // cut short by a cancel: the checks below decide
    if (thisTask::isCancelled() || state_->maskBrushNoticeToken != token)
        co_return;  // ended, or a newer notice took the line
    setMaskBrushNotice(std::nullopt);
    setMaskBrushNoticeToken(std::nullopt);
    setMaskBrushNoticeTask(std::nullopt);
}

}  // namespace quessel
