// Mask layers, components, scene classes and brush painting: declared for the masking panel and
// the brush layer; not built yet. Each body notes its call.

#include "app/platform/Task.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

void WorkspaceModel::setMaskLayerEnabled(const brisane::Uuid&, bool)
{
    noteNotYetBuilt("setMaskLayerEnabled()");
}

void WorkspaceModel::toggleMaskLayerInverted(const brisane::Uuid&)
{
    noteNotYetBuilt("toggleMaskLayerInverted()");
}

void WorkspaceModel::resetMaskLayerAdjustments(const brisane::Uuid&)
{
    noteNotYetBuilt("resetMaskLayerAdjustments()");
}

void WorkspaceModel::duplicateMaskLayer(const brisane::Uuid&, bool)
{
    noteNotYetBuilt("duplicateMaskLayer()");
}

void WorkspaceModel::renameMaskLayer(const brisane::Uuid&, const std::string&)
{
    noteNotYetBuilt("renameMaskLayer()");
}

void WorkspaceModel::removeAllMaskLayers()
{
    noteNotYetBuilt("removeAllMaskLayers()");
}

void WorkspaceModel::addMaskLayer(brisane::MaskKind)
{
    noteNotYetBuilt("addMaskLayer()");
}

void WorkspaceModel::addMaskComponent(const brisane::Uuid&, brisane::MaskKind, brisane::MaskCombineMode)
{
    noteNotYetBuilt("addMaskComponent()");
}

void WorkspaceModel::toggleBrushOnComponent(const brisane::Uuid&, const brisane::Uuid&)
{
    noteNotYetBuilt("toggleBrushOnComponent()");
}

void WorkspaceModel::toggleBrushRefine(const brisane::Uuid&)
{
    noteNotYetBuilt("toggleBrushRefine()");
}

void WorkspaceModel::beginBrushRefinement(const brisane::Uuid&)
{
    noteNotYetBuilt("beginBrushRefinement()");
}

std::optional<std::string> WorkspaceModel::maskKindUnavailableMessage(brisane::MaskKind) const
{
    noteNotYetBuilt("maskKindUnavailableMessage()");
    return std::nullopt;
}

void WorkspaceModel::selectAllSceneClasses(const brisane::Uuid&, const brisane::Uuid&, const std::vector<std::string>&)
{
    noteNotYetBuilt("selectAllSceneClasses()");
}

void WorkspaceModel::toggleSceneClass(const brisane::Uuid&, const brisane::Uuid&, const std::string&)
{
    noteNotYetBuilt("toggleSceneClass()");
}

std::optional<std::string> WorkspaceModel::segmentationUnavailableMessage(const brisane::MaskComponent&) const
{
    noteNotYetBuilt("segmentationUnavailableMessage()");
    return std::nullopt;
}

bool WorkspaceModel::segmentationIsAbsent(const brisane::MaskComponent&) const
{
    noteNotYetBuilt("segmentationIsAbsent()");
    return false;
}

std::optional<WorkspaceModel::BrushTarget> WorkspaceModel::activeBrushTarget() const
{
    noteNotYetBuilt("activeBrushTarget()");
    return std::nullopt;
}

std::optional<brisane::MaskCombineMode> WorkspaceModel::brushPaintMode() const
{
    noteNotYetBuilt("brushPaintMode()");
    return std::nullopt;
}

void WorkspaceModel::setBrushPaintMode(brisane::MaskCombineMode)
{
    noteNotYetBuilt("setBrushPaintMode()");
}

void WorkspaceModel::paintBrushStroke(const std::vector<brisane::Point>&, double)
{
    noteNotYetBuilt("paintBrushStroke()");
}

void WorkspaceModel::activateBrushComponent(const brisane::Uuid&, const brisane::Uuid&)
{
    noteNotYetBuilt("activateBrushComponent()");
}

void WorkspaceModel::startBrushCanvasTool(const brisane::Uuid&, const brisane::Uuid&)
{
    noteNotYetBuilt("startBrushCanvasTool()");
}

bool WorkspaceModel::isBrushCanvasTool(const brisane::Uuid&, const brisane::Uuid&) const
{
    noteNotYetBuilt("isBrushCanvasTool()");
    return false;
}

void WorkspaceModel::resetBrushIntensityForEmptyComponent(const brisane::Uuid&, const brisane::Uuid&)
{
    noteNotYetBuilt("resetBrushIntensityForEmptyComponent()");
}

bool WorkspaceModel::isBrushActive(const brisane::Uuid&) const
{
    noteNotYetBuilt("isBrushActive()");
    return false;
}

void WorkspaceModel::postMaskBrushNotice(const std::string&)
{
    noteNotYetBuilt("postMaskBrushNotice()");
}

void WorkspaceModel::focusMaskLayer(const brisane::Uuid&, bool)
{
    noteNotYetBuilt("focusMaskLayer()");
}

Task<void> WorkspaceModel::clearMaskBrushNoticeLater(brisane::Uuid)
{
    co_return;
}

}  // namespace quessel
