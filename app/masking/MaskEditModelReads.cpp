/*
 * Collects what one build of the mask edit display list needs from the workspace model. The
 * functions keep no state: they go from the active job to a mask layer to a component by id, and a
 * step that finds nothing ends in null, false or an aspect of 1. maskEditSceneInputs calls the
 * others and is what a scene build starts from. The pointers handed out lead into the job's own
 * recipe, so they must be used before its layers or components change.
 */
#include "app/masking/MaskEditModelReads.h"

#include <algorithm>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/DisplayGeometry.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/masks/MaskEditChecks.h"
#include "app/workspace/masks/PersonAndObjectChoices.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

using brisane::MaskComponent;
using brisane::MaskLayer;

namespace {

// The result points into the job's layer list; adding or removing layers can leave it dangling.
const MaskLayer* layerOf(const brisane::NegativeConversionJob& job, const brisane::Uuid& id)
{
    const auto& layers = job.recipe.maskLayers;
    const auto found = std::ranges::find(layers, id, &MaskLayer::id);
    return found == layers.end() ? nullptr : &*found;
}

const MaskComponent* componentOf(const MaskLayer& layer, const brisane::Uuid& id)
{
    const auto found = std::ranges::find(layer.components, id, &MaskComponent::id);
    return found == layer.components.end() ? nullptr : &*found;
}

bool maskToolActive(const WorkspaceModel& model)
{
    return model.activeTool() == WorkspaceModel::Tool::mask;
}

}  // namespace

const MaskLayer* selectedMaskLayer(const WorkspaceModel& model)
{
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (!active || !model.selectedMaskLayerID())
        return nullptr;
    return layerOf(*active, *model.selectedMaskLayerID());
}

double activeSourceAspect(const WorkspaceModel& model)
{
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (!active)
        return 1;
    const auto preview = model.sourcePreviews().find(active->id());
    // An entry can exist with a null preview, which has no usable width and height, so it counts
    // as no preview.
    if (preview == model.sourcePreviews().end() || preview->second.isNull())
        return 1;
    return maskSourceAspect(preview->second.width(), preview->second.height());
}

bool hasMaskBrushTarget(const WorkspaceModel& model)
{
    const std::optional<EditorMaskCanvasTool>& tool = model.activeMaskCanvasTool();
    // The tool's own ids are tested before the comparison, since an unset selection would
    // otherwise equal an unset layer id.
    if (!tool || !tool->layerID || !tool->componentID || model.selectedMaskLayerID() != tool->layerID)
        return false;
    const brisane::NegativeConversionJob* active = model.activeJob();
    const MaskLayer* layer = active ? layerOf(*active, *tool->layerID) : nullptr;
    const MaskComponent* component = layer ? componentOf(*layer, *tool->componentID) : nullptr;
    // The tool may still name a component that is gone or of another kind; neither counts as a
    // target.
    return component && component->kind == brisane::MaskKind::brush;
}

const MaskComponent* rangeSessionComponent(const WorkspaceModel& model)
{
    const auto& session = model.rangeMaskEditing();
    if (!maskToolActive(model) || !session || !session->layerID || !session->componentID)
        return nullptr;
    const brisane::NegativeConversionJob* active = model.activeJob();
    // The session remembers the job it was opened for, so switching frames yields none instead of
    // searching another job's layers.
    if (!active || active->id() != session->jobID)
        return nullptr;
    const MaskLayer* layer = layerOf(*active, *session->layerID);
    const MaskComponent* component = layer ? componentOf(*layer, *session->componentID) : nullptr;
    if (!component || component->kind != session->kind || !usesContributionRangeSemantics(component->rangeSemanticsVersion))
        return nullptr;
    return component;
}

bool maskOverlayHidden(const WorkspaceModel& model)
{
    const auto& session = model.rangeMaskEditing();
    if (!session)
        return false;
    // This comes before the component lookup, because a lookup that finds nothing would leave the
    // overlay showing.
    if (session->createsLayer)
        return true;
    const MaskComponent* component = rangeSessionComponent(model);
    // A session whose component cannot be resolved hides nothing; only a component found without
    // contributions does.
    return component && rangeContributionsAreEmpty(*component);
}

MaskEditSceneInputs maskEditSceneInputs(const WorkspaceModel& model, const brisane::Rect& rect, double textScale)
{
    MaskEditSceneInputs inputs;
    inputs.rect = rect;
    inputs.geometry = model.activeDisplayGeometry();
    inputs.aspect = activeSourceAspect(model);
    inputs.textScale = textScale;
    inputs.overlayVisible = model.maskOverlayVisible();
    inputs.mapVisible = model.maskMapVisible();
    inputs.hasOverlayImage = !model.maskOverlayImage().isNull();
    inputs.overlayHidden = maskOverlayHidden(model);
    inputs.rangeSessionActive = model.rangeMaskSessionActive();
    inputs.semanticSessionActive = semanticMaskSessionActive(model);
    inputs.hasBrushTarget = hasMaskBrushTarget(model);
    inputs.placement = model.pendingLinearPlacement();
    inputs.selectedLayerID = model.selectedMaskLayerID();
    // A plain pointer into the model: the inputs are good for one immediate build and must not be
    // stored.
    inputs.selectedLayer = selectedMaskLayer(model);
    return inputs;
}

}  // namespace quessel
