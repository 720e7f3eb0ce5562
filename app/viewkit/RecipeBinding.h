#pragma once

#include <functional>

#include "app/viewkit/DoubleBinding.h"

namespace brisane {
struct NegativeConversionRecipe;
}

namespace quessel {

class WorkspaceModel;

// The inspector's binding to the active frame's recipe: it reads that recipe (a default one
// without an active frame) and writes an edited copy through the model's update path with a
// render at once. The model refuses an edit of a frame that waits for a film base.
class RecipeBinding {
public:
    explicit RecipeBinding(WorkspaceModel& model);

    const brisane::NegativeConversionRecipe& recipe() const;
    // Edits a copy of the active recipe and writes it; false when the model refused it.
    bool edit(const std::function<void(brisane::NegativeConversionRecipe&)>& change) const;
    // A slider's binding to one number of the recipe.
    DoubleBinding number(double brisane::NegativeConversionRecipe::* field) const;

private:
    WorkspaceModel& model_;
};

}  // namespace quessel
