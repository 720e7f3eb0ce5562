// The mask tool's row of the hint bar: the open people or object session's guidance (or its
// error once the analysis failed), the range session's hint and its last message, else what the
// brush or the linear placement expects.
// The placement is read as stored, without checking that its layer still exists.
// While the canvas shows 1:1 the mask layer does not show and takes no input: what would ask for
// a click, a drag or a stroke on the picture says instead that it works in Fit. What is being
// measured or analysed, what the inspector's chooser asks for and what can't be edited still show.

#include "app/canvas/ActiveFrameImages.h"
#include "app/canvas/CanvasHints.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"
#include "app/workspace/masks/PersonAndObjectChoices.h"
#include "app/workspace/masks/RangeMaskSession.h"
#include "app/workspace/segmentation/SegmentationValueTypes.h"

namespace quessel {

namespace {

// The range session's hint (what to click or drag, what it measures), then its last message,
// red when it is an error.
std::vector<CanvasHint> rangeSessionHints(const WorkspaceModel& model)
{
    if (!showsFittedView(model) && !isRangeMaskSampling(model) && rangeMaskSessionUnreadable(model) != true)
        return {samplingNeedsFitHint()};
    std::vector<CanvasHint> hints = {CanvasHint::plain(rangeSamplingHint(model).value_or(""))};
    if (const std::optional<std::string>& message = model.rangeMaskMessage())
        hints.push_back(
            CanvasHint::plain(*message, model.rangeMaskMessageIsError() ? CanvasHint::Tone::error : CanvasHint::Tone::hint));
    return hints;
}

std::vector<CanvasHint> placementOrBrushHints(const WorkspaceModel& model)
{
    if (!showsFittedView(model))
        return {CanvasHint::plain("Masks work in Fit. Choose Fit to paint or place them.")};
    if (const std::optional<WorkspaceModel::LinearPlacement>& placement = model.pendingLinearPlacement()) {
        if (placement->firstSourcePoint)
            return {CanvasHint::plain("The gradient follows the mouse. Click where it fades to nothing")};
        return {CanvasHint::plain("Click where the effect is at full strength")};
    }
    if (model.activeBrushTarget())
        return {CanvasHint::plain("Paint on the image to build the mask")};
    return {CanvasHint::plain("Select a mask in the inspector. Drag the handles to place gradients")};
}

}  // namespace

std::vector<CanvasHint> maskHints(const WorkspaceModel& model)
{
    // The people or object session's guidance is the same text its chooser shows; a session
    // without guidance (its analysis failed or cannot start) shows its error instead.
    if (semanticMaskSessionActive(model)) {
        std::string guidance = semanticMaskGuidance(model);
        if (guidance.empty())
            return {CanvasHint::plain(model.semanticMaskEditing()->message, CanvasHint::Tone::error)};
        if (objectSessionAwaitsClick(model) && !showsFittedView(model))
            return {CanvasHint::plain("Picking works in Fit. Choose Fit to click the object.")};
        return {CanvasHint::plain(std::move(guidance))};
    }
    if (model.rangeMaskSessionActive())
        return rangeSessionHints(model);
    return placementOrBrushHints(model);
}

}  // namespace quessel
