#pragma once

// The parts of a component's editor body that each kind's own editor supplies, and what they
// may ask of the masking panel. The body (ComponentEditorBody) makes its parts once, when its
// entry opens, and shows them every component value the panel reads afterwards: a part updates
// in place, so a slider in the middle of a drag stays the same widget. A part that shows more
// of the model than its component follows the model's notifier itself.
//
// Each place is a maker in a file of its own; a maker that returns null leaves its place empty.

#include <functional>

#include <QWidget>

#include "Brisane/model/MaskKind.h"

namespace brisane {
struct MaskComponent;
struct MaskLayer;
}  // namespace brisane

namespace quessel {

class InspectorContext;
class WorkspaceModel;

// What a part may ask of the masking panel.
struct ComponentEditorHost {
    WorkspaceModel* model = nullptr;
    // The text-size factor s of the panel's sizes.
    double textScale = 1.15;
    // Runs a model call that may create a component or point a canvas tool at one, then opens
    // the new component, else the tool's component, else leaves the open entry as it is.
    std::function<void(const std::function<void()>&)> openNewComponentAround;
    // The range sliders' drag bracket: true when a drag starts, false when it ends.
    std::function<void(bool)> rangeSliderEditingChanged;
    // The inspector's context: a value typed into a slider's box is committed only for the frame
    // and layer it was typed for, as an undo step of its own. None outside the inspector.
    InspectorContext* context = nullptr;
};

// One part of an editor body.
class ComponentEditorPart : public QWidget {
public:
    using QWidget::QWidget;

    // The component as the recipe holds it now, its layer, and whether it is the layer's first.
    virtual void showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component,
                               bool isFirst) = 0;
};

// The colour or luminance range editor (RangeEditorPart.cpp).
ComponentEditorPart* makeRangeEditorPart(const ComponentEditorHost& host, brisane::MaskKind kind);
// The rows of a people or object component (SemanticRowsPart.cpp).
ComponentEditorPart* makeSemanticRowsPart(const ComponentEditorHost& host, brisane::MaskKind kind);
// The scene-class picker of land, water, vegetation and built environment (SceneClassPickerPart.cpp).
ComponentEditorPart* makeSceneClassPickerPart(const ComponentEditorHost& host);
// The brush component editor (BrushEditorPart.cpp).
ComponentEditorPart* makeBrushEditorPart(const ComponentEditorHost& host);

}  // namespace quessel
