/*
 * Records the active frame and selected mask layer as plain ids, and adds two closures that look
 * at the model again when called, so a value typed earlier can be checked against what is selected
 * by then.
 */
#include "app/viewkit/SliderValueBoxScope.h"

#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

SliderValueBoxScope inspectorValueBoxScope(const std::shared_ptr<WorkspaceModel>& model)
{
    SliderValueBoxScope scope;
    if (!model)
        return scope;
    if (const brisane::NegativeConversionJob* active = model->activeJob())
        scope.jobID = active->id();
    scope.maskLayerID = model->selectedMaskLayerID();
    std::weak_ptr<WorkspaceModel> weak = model;
    scope.undoBoundary = [weak] {
        const std::shared_ptr<WorkspaceModel> held = weak.lock();
        if (!held)
            return;
        held->setToneCurveGraphGesture(std::nullopt);
        held->setLastRecipeEditDate(std::nullopt);
        held->resumeRenderAtQuietPoint();
    };
    // The ids are captured by value, as they stood when the scope was made. If no layer was
    // selected then and one is selected now, the answer is false even on the same frame.
    scope.isCurrent = [weak, jobID = scope.jobID, maskLayerID = scope.maskLayerID] {
        const std::shared_ptr<WorkspaceModel> held = weak.lock();
        if (!held)
            return false;
        const brisane::NegativeConversionJob* active = held->activeJob();
        const std::optional<brisane::Uuid> activeID = active ? std::optional(active->id()) : std::nullopt;
        return activeID == jobID && held->selectedMaskLayerID() == maskLayerID;
    };
    return scope;
}

}  // namespace quessel
