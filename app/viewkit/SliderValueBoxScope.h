#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "Brisane/platform/Uuid.h"

namespace quessel {

class WorkspaceModel;

// The frame and mask layer a slider's value box edits. A value typed into the box is
// committed only while the scope it was typed in is still the inspector's scope and still
// current. Two scopes are equal when they name the same frame and layer (absent equals
// absent); the closures take no part.
struct SliderValueBoxScope {
    std::optional<brisane::Uuid> jobID;
    std::optional<brisane::Uuid> maskLayerID;
    // Ends the undo step being gathered, so the next edit opens one of its own.
    std::function<void()> undoBoundary;
    // Whether the model still has this frame active and this layer selected.
    std::function<bool()> isCurrent;

    friend bool operator==(const SliderValueBoxScope& a, const SliderValueBoxScope& b)
    {
        return a.jobID == b.jobID && a.maskLayerID == b.maskLayerID;
    }
};

// The inspector's scope: the active frame and the selected mask layer of `model`, its
// closures holding the model weakly (a scope whose model is gone is not current and its
// boundary does nothing). The boundary ends the tone-curve gesture and the coalesced edit and
// lets a render parked for a quiet point run.
SliderValueBoxScope inspectorValueBoxScope(const std::shared_ptr<WorkspaceModel>& model);

}  // namespace quessel
