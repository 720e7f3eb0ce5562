// The film-base tool's row of the hint bar: what it measures now, else that picking needs the
// fitted view while the canvas shows 1:1, else its last outcome, else what it expects.

#include "app/canvas/ActiveFrameImages.h"
#include "app/canvas/CanvasHints.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

std::vector<CanvasHint> filmBaseHints(const WorkspaceModel& model)
{
    if (model.filmBaseSampling())
        return {CanvasHint::plain("Measuring film base…")};
    if (!showsFittedView(model))
        return {CanvasHint::plain("Picking works in Fit. Choose Fit to drag over clear film.")};
    if (const std::optional<std::string>& message = model.filmBaseSampleMessage())
        return {CanvasHint::plain(*message, model.filmBaseSampleMessageIsError() ? CanvasHint::Tone::caution
                                                                                 : CanvasHint::Tone::hint)};
    return {CanvasHint::plain("Drag over a clean, even patch of clear unexposed film")};
}

}  // namespace quessel
