#pragma once

#include <functional>
#include <string>

#include "Brisane/platform/Uuid.h"
#include "app/masking/ComponentEditorParts.h"

class QLabel;

namespace quessel {

class TrackSlider;

// A slider row that shapes a component's falloff: the label in a frame 44·s wide (so the sliders
// of consecutive rows start at the same x) and a slider over the row's range. The slider shows
// the stored value (pinned to the range's ends, never rewritten by showing it); every change is
// written at once through the model, whose commit path merges a drag into one undo step. No
// readout, no reset, no drag bracket.
class ComponentFalloffRow : public ComponentEditorPart {
    Q_OBJECT

public:
    struct Spec {
        std::string label;
        double lower = 0;
        double upper = 1;
        std::string help;
        std::function<double(const brisane::MaskComponent&)> read;
        std::function<void(WorkspaceModel&, const brisane::Uuid& layer, const brisane::Uuid& component, double)> write;
    };

    ComponentFalloffRow(const ComponentEditorHost& host, Spec spec, QWidget* parent = nullptr);

    QLabel& label() const { return *label_; }
    TrackSlider& slider() const { return *slider_; }
    void showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component, bool isFirst) override;

private:
    WorkspaceModel& model_;
    Spec spec_;
    QLabel* label_;
    TrackSlider* slider_;
    brisane::Uuid layerID_;
    brisane::Uuid componentID_;
};

// Feather of a radial gradient: 0.02 to 1, written as it is.
ComponentFalloffRow* makeFeatherRow(const ComponentEditorHost& host);
// Edge: −1 to 1, a value within ±0.04 of the centre written as 0.
ComponentFalloffRow* makeEdgeRow(const ComponentEditorHost& host);

}  // namespace quessel
