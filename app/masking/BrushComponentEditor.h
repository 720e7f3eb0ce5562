#pragma once

#include <QPointer>

#include "Brisane/platform/Uuid.h"
#include "app/masking/ComponentEditorParts.h"

class QLabel;
class QPushButton;

namespace quessel {

class ComponentFalloffRow;
class HoverIconButton;
class SegmentedPicker;
class TrackSlider;
enum class WorkspaceProperty : std::uint8_t;

// The editor of a brush component. Always the target row: the paintbrush button that makes the
// component the brush target or, on the target, puts the brush away, and the stroke count. While
// the brush paints into the component: Paint/Erase, the Size, Feather and Intensity sliders
// bound to the model's brush (Intensity with its percentage), Edge, and Deactivate Brush. Size
// and Feather drags turn the ring preview on, so the ring shows on the image while the pointer
// is on the panel. It follows the model's brush itself.
class BrushComponentEditor : public ComponentEditorPart {
    Q_OBJECT

public:
    explicit BrushComponentEditor(const ComponentEditorHost& host, QWidget* parent = nullptr);

    HoverIconButton& targetButton() const { return *target_; }
    QLabel& strokeCount() const { return *strokeCount_; }
    // The controls shown only while the component is the brush target.
    QWidget& targetControls() const { return *targetControls_; }
    SegmentedPicker& paintOrErase() const { return *mode_; }
    TrackSlider& sizeSlider() const { return *size_; }
    TrackSlider& featherSlider() const { return *feather_; }
    TrackSlider& intensitySlider() const { return *intensity_; }
    QLabel& intensityReadout() const { return *readout_; }
    ComponentFalloffRow& edgeRow() const { return *edge_; }
    QPushButton& deactivateButton() const { return *deactivate_; }
    bool isTarget() const { return isTarget_; }

    void showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component, bool isFirst) override;

private:
    void modelPropertyChanged(WorkspaceProperty property);
    void showBrush();
    QWidget* sliderRow(const char* label, TrackSlider* slider, QLabel* readout);
    void startRingPreview(bool editing);

    ComponentEditorHost host_;
    WorkspaceModel& model_;
    brisane::Uuid layerID_;
    brisane::Uuid componentID_;
    bool isTarget_ = false;
    HoverIconButton* target_;
    QLabel* strokeCount_;
    QWidget* targetControls_;
    SegmentedPicker* mode_;
    TrackSlider* size_;
    TrackSlider* feather_;
    TrackSlider* intensity_;
    QLabel* readout_;
    ComponentFalloffRow* edge_;
    QPushButton* deactivate_;
};

}  // namespace quessel
