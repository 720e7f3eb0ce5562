// The white-balance tool's row of the hint bar: what it measures now, else that picking needs the
// fitted view while the canvas shows 1:1, else its last outcome (a failure in the caution colour),
// else what it expects.

#include "app/canvas/ActiveFrameImages.h"
#include "app/canvas/CanvasHints.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

std::vector<CanvasHint> whiteBalanceHints(const WorkspaceModel& model)
{
    if (model.whiteBalanceSampling())
        return {CanvasHint::plain("Measuring neutral patch…")};
    if (!showsFittedView(model))
        return {CanvasHint::plain("Picking works in Fit. Choose Fit to click a neutral area.")};
    if (const std::optional<std::string>& message = model.whiteBalanceMessage())
        return {CanvasHint::plain(*message, model.whiteBalanceMessageIsError() ? CanvasHint::Tone::caution
                                                                               : CanvasHint::Tone::hint)};
    return {CanvasHint::plain("Click a neutral gray or white area")};
}

}  // namespace quessel
