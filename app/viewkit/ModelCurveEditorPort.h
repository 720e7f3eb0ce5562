#pragma once

#include <functional>

#include "app/viewkit/CurveEditorLogic.h"
#include "app/workspace/ToneCurveEditScope.h"

namespace quessel {

class RecipeBinding;
class WorkspaceModel;

// The curve a tone-curve editor edits, as its host binds it: reading gives the scope's curve,
// writing commits a changed curve through the host's edit path.
struct ToneCurveBinding {
    std::function<brisane::ToneCurveSettings()> read;
    std::function<void(const brisane::ToneCurveSettings&)> write;
};

// The frame's own curve through the inspector's recipe binding (each write an update of the
// active recipe).
ToneCurveBinding frameToneCurveBinding(const RecipeBinding& recipe);

// The graph's port over the workspace model: the binding for moves, the model's tone-curve
// actions for the scope's structural edits.
class ModelCurveEditorPort : public CurveEditorPort {
public:
    ModelCurveEditorPort(WorkspaceModel& model, ToneCurveEditScope scope, ToneCurveBinding binding);

    const ToneCurveEditScope& scope() const { return scope_; }

    brisane::ToneCurveSettings boundCurve() const override;
    void writeBoundCurve(const brisane::ToneCurveSettings& curve) override;
    std::optional<int> insertPoint(brisane::ToneCurveChannel channel, double x, double y) override;
    brisane::ToneCurveSettings modelCurve() const override;
    void removePoint(int index, brisane::ToneCurveChannel channel) override;
    void endGraphGesture() override;

private:
    WorkspaceModel& model_;
    ToneCurveEditScope scope_;
    ToneCurveBinding binding_;
};

}  // namespace quessel
