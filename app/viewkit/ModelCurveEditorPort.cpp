/*
 * Connects the curve graph to the workspace model along two paths. Whole curves are read and
 * written through the host's binding, while inserting or removing a point and ending a gesture go
 * to the model's own actions, addressed by the scope where they need one.
 */
#include "app/viewkit/ModelCurveEditorPort.h"

#include "Brisane/model/NegativeConversionRecipe.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/workspace/WorkspaceModel.h"

namespace quessel {

using brisane::ToneCurveChannel;
using brisane::ToneCurveSettings;

// Both functions hold `recipe` by reference, so it must outlive the binding and any port the
// binding is moved into.
ToneCurveBinding frameToneCurveBinding(const RecipeBinding& recipe)
{
    return {
        [&recipe] { return recipe.recipe().toneCurve; },
        [&recipe](const ToneCurveSettings& curve) {
            (void)recipe.edit([&curve](brisane::NegativeConversionRecipe& edited) { edited.toneCurve = curve; });
        },
    };
}

ModelCurveEditorPort::ModelCurveEditorPort(WorkspaceModel& model, ToneCurveEditScope scope, ToneCurveBinding binding)
    : model_(model), scope_(std::move(scope)), binding_(std::move(binding))
{
}

// The binding needs both of its functions set: calling an empty std::function throws.
ToneCurveSettings ModelCurveEditorPort::boundCurve() const
{
    return binding_.read();
}

void ModelCurveEditorPort::writeBoundCurve(const ToneCurveSettings& curve)
{
    binding_.write(curve);
}

std::optional<int> ModelCurveEditorPort::insertPoint(ToneCurveChannel channel, double x, double y)
{
    return model_.insertToneCurvePoint(scope_, channel, x, y);
}

// Asks the model itself for the scope's curve, bypassing the binding.
ToneCurveSettings ModelCurveEditorPort::modelCurve() const
{
    return model_.toneCurveSettings(scope_);
}

void ModelCurveEditorPort::removePoint(int index, ToneCurveChannel channel)
{
    model_.removeToneCurvePoint(scope_, true, index, channel);
}

void ModelCurveEditorPort::endGraphGesture()
{
    model_.endToneCurveGraphGesture();
}

}  // namespace quessel
