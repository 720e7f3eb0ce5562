/*
 * Picks the recipe and analysis from which the film type for the inspector's sections is worked
 * out.
 */
#include "app/inspector/SectionFilmType.h"

#include "app/workspace/PipelineHelpers.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

brisane::FilmType sectionFilmType(const WorkspaceModel& model)
{
    const brisane::NegativeConversionJob* active = model.activeJob();
    if (!active)
        return effectiveFilmType(brisane::NegativeConversionRecipe{}, nullptr);
    // A frame that has no stored analysis yet passes null, the same as having no active frame.
    const auto found = model.analyses().find(active->id());
    return effectiveFilmType(active->recipe, found == model.analyses().end() ? nullptr : &found->second);
}

}  // namespace quessel
