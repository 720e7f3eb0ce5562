// Which mask kinds the add menus offer: a colour range needs a frame that converts as colour
// negative, so it is held back for black-and-white frames, for a film type still being
// worked out, and without an active frame.

#include "Brisane/model/FilmType.h"
#include "Brisane/model/MaskKind.h"
#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

bool WorkspaceModel::maskKindAvailable(brisane::MaskKind kind) const
{
    if (kind != brisane::MaskKind::colorRange)
        return true;
    const brisane::NegativeConversionJob* active = activeJob();
    if (!active)
        return false;
    const auto analysis = state_->analyses.find(active->id());
    const brisane::NegativeAutoAnalysis* known = analysis == state_->analyses.end() ? nullptr : &analysis->second;
    return effectiveFilmType(active->recipe, known) == brisane::FilmType::colorNegative;
}

}  // namespace quessel
