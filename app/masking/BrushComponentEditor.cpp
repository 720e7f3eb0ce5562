/*
 * Builds the brush component's panel and keeps it in step with the model. User input goes from the
 * widgets to the model, in part through the host's openNewComponentAround. Changes come back
 * through modelPropertyChanged to showBrush, which rereads the brush instead of trusting what a
 * widget last sent. showComponent tells the editor which component it stands for, and the stored
 * component id decides whether the brush controls are visible.
 */
#include "app/masking/BrushComponentEditor.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/MaskLayer.h"
#include "app/viewkit/HoverIconButton.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/SegmentedPicker.h"
#include "app/viewkit/TrackSlider.h"
#include "app/masking/BrushEditorTexts.h"
#include "app/masking/ComponentFalloffRow.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/masks/MaskEditingValueTypes.h"

namespace quessel {

using brisane::MaskCombineMode;

namespace {

// The length is passed along because a string_view need not end in a null character.
QString qText(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

TrackSlider* slider(double lower, double upper, std::string_view help, const char* name)
{
    auto* track = new TrackSlider;
    track->setRange(lower, upper);
    track->setToolTip(qText(help));
    track->setAccessibleName(name);
    return track;
}

}  // namespace

// host.model must not be null, and the model must outlive the editor, because model_ is a
// reference to it. The widgets are created without a parent and get one when the layouts take them
// in.
BrushComponentEditor::BrushComponentEditor(const ComponentEditorHost& host, QWidget* parent)
    : ComponentEditorPart(parent)
    , host_(host)
    , model_(*host.model)
    , target_(new HoverIconButton(":/icons/paintbrush.svg", Palette::textSecondary, 14 * host.textScale))
    , strokeCount_(inspectorLabel({}, Palette::textTertiary, 10))
    , targetControls_(new QWidget)
    , mode_(new SegmentedPicker)
    , size_(slider(brushSizeLower, brushSizeUpper, brushSizeHelp, "Size"))
    , feather_(slider(brushFeatherLower, brushFeatherUpper, brushFeatherHelp, "Feather"))
    , intensity_(slider(brushIntensityLower, brushIntensityUpper, brushIntensityHelp, "Intensity"))
    , readout_(inspectorLabel({}, Palette::textTertiary, 10))
    , edge_(makeEdgeRow(host))
    , deactivate_(new QPushButton(qText(deactivateBrushTitle)))
{
    setObjectName("brushComponentEditor");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    auto* targetRow = new QHBoxLayout;
    targetRow->setSpacing(8);
    target_->setObjectName("brushTargetButton");
    targetRow->addWidget(target_, 0, Qt::AlignVCenter);
    targetRow->addWidget(strokeCount_, 0, Qt::AlignVCenter);
    targetRow->addStretch(1);
    column->addLayout(targetRow);

    auto* controls = new QVBoxLayout(targetControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(6);
    mode_->setObjectName("brushPaintOrErase");
    mode_->setChoices({{"Paint", {}}, {"Erase", {}}});
    mode_->setToolTip(qText(paintOrEraseHelp));
    mode_->setAccessibleName(qText(paintOrEraseName));
    controls->addWidget(mode_, 0, Qt::AlignLeft);
    readout_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A fixed width keeps the Intensity track from changing length as its text goes from "1%" to
    // "100%". At a text scale of 1.5 it is 57 points.
    readout_->setFixedWidth(int(std::lround(38 * host.textScale)));
    controls->addWidget(sliderRow("Size", size_, nullptr));
    controls->addWidget(sliderRow("Feather", feather_, nullptr));
    controls->addWidget(sliderRow("Intensity", intensity_, readout_));
    controls->addWidget(edge_);
    deactivate_->setObjectName("deactivateBrush");
    deactivate_->setToolTip(qText(deactivateBrushHelp));
    setInspectorFont(*deactivate_, 10);
    auto* deactivateRow = new QHBoxLayout;
    deactivateRow->setSpacing(0);
    deactivateRow->addWidget(deactivate_);
    deactivateRow->addStretch(1);
    controls->addLayout(deactivateRow);
    column->addWidget(targetControls_);

    connect(target_, &QAbstractButton::clicked, this, [this] {
        // The ids are copied when the button is clicked, so the callback toggles the component
        // shown at that moment even if showComponent stores other ids before it runs.
        const brisane::Uuid layer = layerID_, component = componentID_;
        host_.openNewComponentAround([this, layer, component] { model_.toggleBrushOnComponent(layer, component); });
    });
    connect(mode_, &SegmentedPicker::segmentChosen, this, [this](int index) {
        // Only the two real segments may set a mode; the -1 that showBrush uses for no selection
        // stops here.
        if (index != 0 && index != 1)
            return;
        const MaskCombineMode mode = index == 0 ? MaskCombineMode::add : MaskCombineMode::subtract;
        host_.openNewComponentAround([this, mode] { model_.setBrushPaintMode(mode); });
    });
    // The value is held to the track's own range before it reaches the model, so a size of 75
    // would be stored as 60.
    size_->onValueChosen = [this](double value) {
        model_.setMaskBrushRadius(std::clamp(value, brushSizeLower, brushSizeUpper));
    };
    feather_->onValueChosen = [this](double value) {
        model_.setMaskBrushFeather(std::clamp(value, brushFeatherLower, brushFeatherUpper));
    };
    intensity_->onValueChosen = [this](double value) {
        model_.setMaskBrushIntensity(std::clamp(value, brushIntensityLower, brushIntensityUpper));
    };
    // Only Size and Feather start the preview, since the ring's circles depend on radius and
    // feather but not on intensity.
    size_->onEditingChanged = [this](bool editing) { startRingPreview(editing); };
    feather_->onEditingChanged = [this](bool editing) { startRingPreview(editing); };
    connect(deactivate_, &QPushButton::clicked, this, [this] { model_.endMaskEditingTools(); });
    // With the editor as the receiver, Qt drops the connection when the editor is destroyed, so no
    // change reaches a dead object.
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this,
            &BrushComponentEditor::modelPropertyChanged);
    showBrush();
}

// Lays out a label, a track and an optional readout. The label has a fixed scaled width so that
// tracks in different rows start at the same place, and the track alone takes the spare width.
// Without a readout the track runs to the row's end.
QWidget* BrushComponentEditor::sliderRow(const char* label, TrackSlider* track, QLabel* readout)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QLabel* name = inspectorLabel(label, Palette::textSecondary, 10);
    name->setFixedWidth(int(std::lround(52 * host_.textScale)));
    line->addWidget(name, 0, Qt::AlignVCenter);
    line->addWidget(track, 1, Qt::AlignVCenter);
    if (readout)
        line->addWidget(readout, 0, Qt::AlignVCenter);
    return row;
}

// The ring shows at its preview point from the first drag of Size or Feather until the model
// changes the canvas tool; the end of the drag leaves it on.
void BrushComponentEditor::startRingPreview(bool editing)
{
    // The end of a drag arrives with `editing` false and does nothing, and a preview that is
    // already on is not set again.
    if (editing && !model_.maskBrushRingPreviewActive())
        model_.setMaskBrushRingPreviewActive(true);
}

void BrushComponentEditor::showComponent(const brisane::MaskLayer& layer, const brisane::MaskComponent& component,
                                         bool isFirst)
{
    // The ids must be stored before showBrush runs, because it compares the model's target with
    // componentID_. Called earlier, it would show or hide the controls for the previous component.
    layerID_ = layer.id;
    componentID_ = component.id;
    strokeCount_->setText(QString::fromStdString(brushStrokeCountText(component.brushStrokes.size())));
    edge_->showComponent(layer, component, isFirst);
    showBrush();
}

void BrushComponentEditor::modelPropertyChanged(WorkspaceProperty property)
{
    // The first four properties can change which component the brush paints into; the last three
    // are the slider values. A new property that affects either must be added here, or the panel
    // keeps showing the old state.
    switch (property) {
    case WorkspaceProperty::activeMaskCanvasTool:
    case WorkspaceProperty::selectedMaskLayerID:
    case WorkspaceProperty::activeJobID:
    case WorkspaceProperty::jobs:
    case WorkspaceProperty::maskBrushRadius:
    case WorkspaceProperty::maskBrushFeather:
    case WorkspaceProperty::maskBrushIntensity: showBrush(); break;
    default: break;
    }
}

void BrushComponentEditor::showBrush()
{
    const std::optional<WorkspaceModel::BrushTarget> target = model_.activeBrushTarget();
    // Without a target the result is false, so the controls are hidden.
    isTarget_ = target && target->componentID == componentID_;
    const BrushTargetLook look = brushTargetLook(isTarget_);
    target_->setRestingColour(look.colour);
    target_->setAccessibleName(QString::fromStdString(look.accessibleName));
    target_->setAccessibleDescription(QString::fromStdString(look.accessibleValue));
    target_->setToolTip(QString::fromStdString(look.help));
    targetControls_->setVisible(isTarget_);
    // Hidden controls keep their old values. They are refilled below on the first call that finds
    // the component to be the target again.
    if (!isTarget_)
        return;
    const std::optional<MaskCombineMode> mode = model_.brushPaintMode();
    // An empty mode equals neither add nor subtract, so it gives -1, as does any other combine
    // mode.
    mode_->setCurrentIndex(mode == MaskCombineMode::add ? 0 : mode == MaskCombineMode::subtract ? 1 : -1);
    size_->setValue(model_.maskBrushRadius());
    feather_->setValue(model_.maskBrushFeather());
    intensity_->setValue(model_.maskBrushIntensity());
    readout_->setText(QString::fromStdString(brushIntensityReadout(model_.maskBrushIntensity())));
}

}  // namespace quessel
