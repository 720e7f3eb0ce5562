#include "app/canvas/CanvasToolbar.h"

#include <cmath>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>

#include "app/canvas/CanvasToolbarState.h"
#include "app/canvas/RenderEstimateMeter.h"
#include "app/viewkit/LiteralTitle.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/ReadOnlyValueBox.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/workspace/rendering/PreviewValueTypes.h"

namespace quessel {

namespace {

using Mode = WorkspaceModel::PreviewMode;
using Zoom = WorkspaceModel::ZoomMode;

constexpr Mode modeOrder[] = {Mode::negative, Mode::positive, Mode::split};
constexpr Zoom zoomOrder[] = {Zoom::fit, Zoom::actual};

// A row of exclusive, checkable buttons standing for a segmented control.
QWidget* segmentedControl(QButtonGroup*& group, std::initializer_list<std::string_view> labels, const char* name)
{
    auto* control = new QWidget;
    control->setObjectName(name);
    auto* row = new QHBoxLayout(control);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group = new QButtonGroup(control);
    group->setExclusive(true);
    int index = 0;
    for (const std::string_view label : labels) {
        auto* button = new QPushButton(literalTitle(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()))));
        button->setCheckable(true);
        setButtonLook(*button, ButtonLookKind::row);
        row->addWidget(button, 1);
        group->addButton(button, index++);
    }
    return control;
}

// A segment shows as the current choice.
void showChoice(QAbstractButton& button, bool chosen)
{
    button.setChecked(chosen);
    setRowSelected(button, chosen);
}

}  // namespace

CanvasToolbar::CanvasToolbar(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName("canvasToolbar");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(Palette::raisedBackground));
    setPalette(palette);

    modeControl_ = segmentedControl(modes_, {toString(Mode::negative), toString(Mode::positive), toString(Mode::split)},
                                    "modeControl");
    modeControl_->setToolTip("Choose Negative, Positive, or a draggable split comparison");
    auto* zoomHolder = new QWidget;
    auto* zoomStack = new QStackedLayout(zoomHolder);
    zoomStack->setStackingMode(QStackedLayout::StackAll);
    zoomControl_ = segmentedControl(zooms_, {toString(Zoom::fit), toString(Zoom::actual)}, "zoomControl");
    fixedFit_ = new ReadOnlyValueBox("Fit", Qt::AlignCenter);
    fixedFit_->setObjectName("fixedFit");
    zoomStack->addWidget(zoomControl_);
    zoomStack->addWidget(fixedFit_);
    meter_ = new RenderEstimateMeter;

    layout_ = new QHBoxLayout(this);
    layout_->setSpacing(0);
    layout_->addWidget(modeControl_, 0, Qt::AlignVCenter);
    layout_->addWidget(zoomHolder, 0, Qt::AlignVCenter);
    layout_->addStretch(1);
    layout_->addWidget(meter_, 0, Qt::AlignVCenter);

    connect(modes_, &QButtonGroup::idClicked, this, [this](int index) { model_.setPreviewMode(modeOrder[index]); });
    connect(zooms_, &QButtonGroup::idClicked, this, [this](int index) {
        if (!zoomControlState(model_.activeTool(), model_.previewMode()).fixedFit)
            model_.setZoomMode(zoomOrder[index]);
    });
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this, &CanvasToolbar::modelPropertyChanged);
    applySizes();
    refresh();
}

QAbstractButton& CanvasToolbar::modeButton(int index) const { return *modes_->button(index); }
QAbstractButton& CanvasToolbar::zoomButton(int index) const { return *zooms_->button(index); }

void CanvasToolbar::setTextScale(double scale)
{
    textScale_ = scale;
    applySizes();
}

void CanvasToolbar::applySizes()
{
    const auto points = [this](double size) { return static_cast<int>(std::lround(size * textScale_)); };
    layout_->setContentsMargins(points(12), points(8), points(12), points(8));
    modeControl_->setFixedWidth(points(280));
    zoomControl_->parentWidget()->setFixedWidth(points(110) + points(10));
    zoomControl_->parentWidget()->setContentsMargins(points(10), 0, 0, 0);
    meter_->setContentsMargins(0, 0, points(12), 0);
}

void CanvasToolbar::modelPropertyChanged(WorkspaceProperty property)
{
    switch (property) {
    case WorkspaceProperty::previewMode:
    case WorkspaceProperty::zoomMode:
    case WorkspaceProperty::activeTool:
    case WorkspaceProperty::isRendering:
    case WorkspaceProperty::conversionProgress:
    case WorkspaceProperty::renderMeter: refresh(); break;
    default: break;
    }
}

void CanvasToolbar::refresh()
{
    for (int index = 0; index < 3; ++index)
        showChoice(*modes_->button(index), modeOrder[index] == model_.previewMode());
    const ZoomControlState zoom = zoomControlState(model_.activeTool(), model_.previewMode());
    zoomControl_->parentWidget()->setVisible(zoom.present);
    zoomControl_->parentWidget()->setToolTip(zoom.help);
    zoomControl_->setEnabled(!zoom.fixedFit);
    zoomControl_->setVisible(!zoom.fixedFit);
    fixedFit_->setVisible(zoom.fixedFit);
    for (int index = 0; index < 2; ++index)
        showChoice(*zooms_->button(index), zoomOrder[index] == model_.zoomMode());

    const bool meter = showsRenderMeter(model_.isRendering(), model_.conversionProgress().has_value(),
                                        model_.renderMeter().has_value());
    if (meter)
        meter_->setEstimate(model_.renderMeter()->startedAt, model_.renderMeter()->window);
    meter_->setVisible(meter);
}

}  // namespace quessel
