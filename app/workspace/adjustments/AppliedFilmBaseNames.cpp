// The names of the saved film bases applied to frames, as the queue shows them: rebuilt after
// every change of marks or of the library, and before each save.

#include "Brisane/model/NegativeConversionJob.h"
#include "app/workspace/WorkspaceModelState.h"
#include "app/workspace/adjustments/FilmBaseValueTypes.h"
#include "app/workspace/persistence/SavedFilmBase.h"

namespace quessel {

void WorkspaceModel::refreshAppliedFilmBaseNames()
{
    NamesByFrame names;
    names.reserve(state_->appliedFilmBaseByJobID.size());
    for (const brisane::NegativeConversionJob& queued : state_->jobs) {
        if (!queued.recipe.filmBaseSample)
            continue;  // a mark without its sample counts for nothing
        auto mark = state_->appliedFilmBaseByJobID.find(queued.id());
        if (mark == state_->appliedFilmBaseByJobID.end())
            continue;
        names.emplace(queued.id(), appliedFilmBaseName(mark->second, state_->savedFilmBases));
    }
    if (names != state_->appliedFilmBaseNamesByJob)
        setAppliedFilmBaseNamesByJob(std::move(names));
}

}  // namespace quessel
