// The film-base tool's row of the hint bar: what it measures now, else its last outcome, else
// what it expects.

#include "app/canvas/CanvasHints.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

std::vector<CanvasHint> filmBaseHints(const WorkspaceModel& model)
{
    if (model.filmBaseSampling())
        return {CanvasHint::plain("Measuring film base…")};
    if (const std::optional<std::string>& message = model.filmBaseSampleMessage())
        return {CanvasHint::plain(*message, model.filmBaseSampleMessageIsError() ? CanvasHint::Tone::caution
                                                                                 : CanvasHint::Tone::hint)};
    return {CanvasHint::plain("Drag over a clean, even patch of clear unexposed film")};
}

}  // namespace quessel
