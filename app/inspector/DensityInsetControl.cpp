/*
 * Keeps a slider and its percentage label in step with the bound inset, and tells the model when a
 * drag is under way. A chosen value passes through choose to the binding, and refresh then shows
 * what the binding holds. Drag starts and ends pass through editingChanged, while release closes
 * whatever is still open when the control is hidden or destroyed. streamOpen_ remembers this
 * control's own stream, so that each opening is matched by one closing.
 */
#include "app/inspector/DensityInsetControl.h"

#include <algorithm>
#include <cmath>

#include <QBoxLayout>
#include <QLabel>

#include "app/inspector/ConversionTexts.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/TrackSlider.h"
#include "app/viewkit/Palette.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelState.h"

namespace quessel {

DensityInsetControl::DensityInsetControl(WorkspaceModel& model, DoubleBinding inset, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , inset_(std::move(inset))
    , percent_(new QLabel)
    , slider_(new TrackSlider)
{
    const double s = inspectorScale();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(std::lround(5 * s)));
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    auto* title = new QLabel("Density Endpoint Inset");
    setInspectorFont(*title, 10);
    setTextColour(*title, Palette::textSecondary);
    setInspectorFont(*percent_, 10);
    QFont digits = percent_->font();
    digits.setStyleHint(QFont::Monospace);
    percent_->setFont(digits);
    setTextColour(*percent_, Palette::textPrimary);
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(percent_);
    column->addLayout(header);
    column->addWidget(slider_);

    slider_->setRange(0, upperBound);
    slider_->setAccessibleName("Density Endpoint Inset");
    slider_->setToolTip("Excludes this percentage of every source edge when measuring automatic density endpoints. It "
                        "never crops the photograph, and it cannot change film-type detection, which is classified "
                        "separately from film-border samples.");
    slider_->onValueChosen = [this](double value) { choose(value); };
    slider_->onEditingChanged = [this](bool editing) { editingChanged(editing); };
    refresh();
}

DensityInsetControl::~DensityInsetControl()
{
    // The slider, a child, ends a drag still open only after this object is gone.
    slider_->onEditingChanged = nullptr;
    release();
}

void DensityInsetControl::refresh()
{
    const double value = inset_.read();
    // A value that is not finite puts the slider at 0, while the label's text is still made from
    // the value as read.
    slider_->setValue(std::isfinite(value) ? value : 0);
    percent_->setText(QString::fromStdString(densityInsetPercentText(value)));
}

// Rounds to whole hundredths and then clamps: 0.1234 becomes 0.12, and 0.26 becomes 0.25. Movement
// within one step writes nothing, but refresh still runs, so the slider returns to the stored
// step.
void DensityInsetControl::choose(double value)
{
    const double stepped = std::clamp(std::round(value * 100) / 100, 0.0, upperBound);
    if (stepped != inset_.read())
        inset_.write(stepped);
    refresh();
}

// The drag flag is passed on with each call, but the stream changes only when the state does, so a
// repeated start cannot open a second one.
void DensityInsetControl::editingChanged(bool editing)
{
    model_.setDensityInsetDragActive(editing);
    if (editing != streamOpen_) {
        streamOpen_ = editing;
        model_.setSliderStreamActive(editing);
    }
}

// Can be called repeatedly: after a hide has closed the drag, the destructor's call finds both
// flags down and does nothing. streamOpen_ is lowered before the model is told, so a nested call
// would not close the stream twice.
void DensityInsetControl::release()
{
    if (model_.densityInsetDragActive())
        model_.setDensityInsetDragActive(false);
    if (streamOpen_) {
        streamOpen_ = false;
        model_.setSliderStreamActive(false);
    }
}

void DensityInsetControl::hideEvent(QHideEvent* event)
{
    release();
    QWidget::hideEvent(event);
}

}  // namespace quessel
