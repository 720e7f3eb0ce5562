#pragma once

// The selected mask layer as the per-mask adjustments read and write it, and the three writers
// every control of those adjustments goes through.

#include <optional>

#include "Brisane/model/MaskLayer.h"
#include "Brisane/model/ToneCurveSettings.h"
#include "Brisane/platform/Uuid.h"
#include "app/viewkit/ColorGradeWheelMaths.h"

namespace quessel {

class WorkspaceModel;

// A binding to the layer with one id in the active frame's recipe. Reading a layer that is
// gone (undo, deleted elsewhere) gives a fresh "Mask" layer at identity; writing it is dropped.
// A write replaces the layer in a copy of the recipe and commits that through the model's
// update path with a render, one update per write (the model refuses a frame that waits for a
// film base and records undo).
class MaskLayerBinding {
public:
    MaskLayerBinding(WorkspaceModel& model, brisane::Uuid layerID);

    const brisane::Uuid& layerID() const { return layerID_; }
    // The layer as stored, or null when it is gone.
    const brisane::MaskLayer* find() const;
    const brisane::MaskLayer& read() const;
    double number(double brisane::MaskLayer::* field) const { return read().*field; }
    // False when nothing was written (the layer is gone or the model refused).
    bool write(const brisane::MaskLayer& layer) const;

private:
    WorkspaceModel& model_;
    brisane::Uuid layerID_;
};

// None when no layer is selected or the selection names no layer of the active recipe.
std::optional<MaskLayerBinding> selectedLayerBinding(WorkspaceModel& model);

// The writers. Each first hides a visible mask overlay (so the adjustment itself shows; a
// hidden overlay is left alone), then reads the layer, changes it and writes it back once.
bool writeLayerValue(WorkspaceModel& model, const MaskLayerBinding& layer, double brisane::MaskLayer::* field,
                     double value);
// Hue and amount of one wheel in one write.
bool writeGradeWheel(WorkspaceModel& model, const MaskLayerBinding& layer, ColorGradeWheelChannel channel,
                     double hue, double amount);
bool writeLayerToneCurve(WorkspaceModel& model, const MaskLayerBinding& layer, const brisane::ToneCurveSettings& curve);

// The layer's fields of one grade wheel.
struct MaskGradeFields {
    double brisane::MaskLayer::* hue;
    double brisane::MaskLayer::* amount;
};
MaskGradeFields maskGradeFields(ColorGradeWheelChannel channel);

}  // namespace quessel
