/*
 * Reads the active job's recipe in place but writes through a changed copy handed to the model,
 * looking the active job up anew on each call.
 */
#include "app/viewkit/RecipeBinding.h"

#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

RecipeBinding::RecipeBinding(WorkspaceModel& model)
    : model_(model)
{
}

const brisane::NegativeConversionRecipe& RecipeBinding::recipe() const
{
    // Static, so that the returned reference stays valid after the call.
    static const brisane::NegativeConversionRecipe defaults;
    const brisane::NegativeConversionJob* active = model_.activeJob();
    return active ? active->recipe : defaults;
}

bool RecipeBinding::edit(const std::function<void(brisane::NegativeConversionRecipe&)>& change) const
{
    if (!model_.activeJob())
        return false;
    brisane::NegativeConversionRecipe edited = recipe();
    change(edited);
    return model_.updateActiveRecipe(std::move(edited), true);
}

DoubleBinding RecipeBinding::number(double brisane::NegativeConversionRecipe::* field) const
{
    // Both functions hold a pointer to this binding, which must outlive them.
    return {[this, field] { return recipe().*field; },
            [this, field](double value) { edit([&](brisane::NegativeConversionRecipe& recipe) { recipe.*field = value; }); }};
}

}  // namespace quessel
