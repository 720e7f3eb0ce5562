/*
 * Shows the model's preview mode, zoom and render estimate in one row and passes clicks on to the
 * model. A click only calls a setter; refresh() then sets the buttons from the model, at
 * construction and whenever a property listed in modelPropertyChanged() changes. The toolbar has
 * no layout of its own: placeChildren() measures the controls, gets their spans from
 * canvasToolbarPlaces() and sets the geometries. zoomControlState() is asked anew at each use
 * instead of being stored.
 */
#include "app/canvas/CanvasToolbar.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedLayout>

#include "app/canvas/CanvasToolbarGeometry.h"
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

// A button's id is its index here, so the order must match the titles given to segmentedControl(),
// and the lengths must match the loops in refresh().
constexpr Mode modeOrder[] = {Mode::negative, Mode::positive, Mode::split};
constexpr Zoom zoomOrder[] = {Zoom::fit, Zoom::actual};

// A row of exclusive, checkable buttons standing for a segmented control. The buttons share the
// control's width evenly whatever their titles: the toolbar decides how wide the control is.
QWidget* segmentedControl(QButtonGroup*& group, std::initializer_list<std::string_view> labels, const char* name,
                          QWidget* parent)
{
    auto* control = new QWidget(parent);
    control->setObjectName(name);
    auto* row = new QHBoxLayout(control);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group = new QButtonGroup(control);
    group->setExclusive(true);
    int index = 0;
    for (const std::string_view label : labels) {
        // The length is passed along because a string_view need not end in a null character.
        auto* button = new QPushButton(literalTitle(QString::fromUtf8(label.data(), static_cast<qsizetype>(label.size()))));
        button->setCheckable(true);
        setButtonLook(*button, ButtonLookKind::row);
        // With the width hint ignored and equal stretch, a long title cannot make its segment
        // wider than the others.
        button->setSizePolicy(QSizePolicy::Ignored, button->sizePolicy().verticalPolicy());
        row->addWidget(button, 1);
        group->addButton(button, index++);
    }
    return control;
}

// The least width of a control whose segments share it evenly: each as wide as the one whose
// title needs the most to show its first letter and "…".
double leastControlWidth(const QButtonGroup& segments)
{
    double least = 0;
    for (const QAbstractButton* button : segments.buttons())
        least = std::max(least, std::ceil(leastRowButtonWidth(*button)));
    // Segments needing 30.2, 34.6 and 28 pixels give 3 · 35 = 105, not their sum, because the
    // widest sets the width of all.
    return least * static_cast<double>(segments.buttons().size());
}

// A segment shows as the current choice.
void showChoice(QAbstractButton& button, bool chosen)
{
    // An exclusive group ignores the unchecking of its checked button; that button loses its check
    // when the new choice is checked, so the order of the calls in refresh() does not matter.
    button.setChecked(chosen);
    setRowSelected(button, chosen);
}

}  // namespace

CanvasToolbar::CanvasToolbar(WorkspaceModel& model, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName("canvasToolbar");
    // Without this the Window colour set below would not be painted.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, toQColor(Palette::raisedBackground));
    setPalette(palette);

    modeControl_ = segmentedControl(modes_, {toString(Mode::negative), toString(Mode::positive), toString(Mode::split)},
                                    "modeControl", this);
    modeControl_->setToolTip("Choose Negative, Positive, or a draggable split comparison");
    zoomHolder_ = new QWidget(this);
    auto* zoomStack = new QStackedLayout(zoomHolder_);
    // StackAll does not hide the page that is not current, so refresh() alone decides which of the
    // two shows.
    zoomStack->setStackingMode(QStackedLayout::StackAll);
    zoomControl_ = segmentedControl(zooms_, {toString(Zoom::fit), toString(Zoom::actual)}, "zoomControl", zoomHolder_);
    fixedFit_ = new ReadOnlyValueBox("Fit", Qt::AlignCenter);
    fixedFit_->setObjectName("fixedFit");
    zoomStack->addWidget(zoomControl_);
    zoomStack->addWidget(fixedFit_);
    meter_ = new RenderEstimateMeter(this);

    // idClicked comes from clicks and not from setChecked(), so refresh() does not write back to
    // the model.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int index) { model_.setPreviewMode(modeOrder[index]); });
    connect(zooms_, &QButtonGroup::idClicked, this, [this](int index) {
        // Asked again at the click, so a fixed Fit leaves the model's zoom mode as it was.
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
    // Tells the parent's layout that the hints may have changed. The children are placed here as
    // well, because a toolbar that keeps its size gets no resize event.
    updateGeometry();
    placeChildren();
}

int CanvasToolbar::rowPad() const
{
    return static_cast<int>(std::lround(8 * textScale_));
}

int CanvasToolbar::controlsHeight() const
{
    // The zoom is measured whether or not it is present, so its coming and going does not change
    // the row's height.
    return std::max(modeControl_->sizeHint().height(), zoomHolder_->sizeHint().height());
}

QSize CanvasToolbar::sizeHint() const
{
    const bool zoom = zoomControlState(model_.activeTool(), model_.previewMode()).present;
    // At scale 1 with the zoom, the width is 24 + 280 + 10 + 110 + 10 = 434 plus the meter's.
    return {canvasToolbarRoomyWidth(textScale_, zoom), controlsHeight() + 2 * rowPad()};
}

QSize CanvasToolbar::minimumSizeHint() const
{
    return {0, sizeHint().height()};
}

void CanvasToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeChildren();
}

bool CanvasToolbar::event(QEvent* event)
{
    // The titles' widths and the controls' height follow the font; a control whose size hint
    // changed asks for the row to be placed again.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    // Sent when a child's hint changes. The updateGeometry() call in applySizes() addresses the
    // parent, so it does not bring this event back here.
    case QEvent::LayoutRequest: applySizes(); break;
    default: break;
    }
    return QWidget::event(event);
}

void CanvasToolbar::placeChildren()
{
    CanvasToolbarRow row;
    row.width = width();
    row.scale = textScale_;
    row.zoomPresent = zoomControlState(model_.activeTool(), model_.previewMode()).present;
    // Measured at each placement because the widths depend on the current font and style.
    row.modeLeast = leastControlWidth(*modes_);
    row.zoomLeast = leastControlWidth(*zooms_);
    const CanvasToolbarPlaces places = canvasToolbarPlaces(row);

    // Each child at its own height, centred between the row's top and bottom pads.
    const int pad = rowPad();
    const auto place = [this, pad](QWidget& child, ToolbarSpan span, int childHeight) {
        // A 24 pixel child in a 46 pixel row with pads of 9 lands at 9 + (46 − 18 − 24) / 2 = 11.
        // In a row that is too low the difference turns negative and the child reaches into the
        // pads.
        child.setGeometry(span.x, pad + (height() - 2 * pad - childHeight) / 2, span.width, childHeight);
    };
    place(*modeControl_, places.mode, modeControl_->sizeHint().height());
    // Without a span the holder keeps its old geometry; refresh() has hidden it.
    if (places.zoom)
        place(*zoomHolder_, *places.zoom, zoomHolder_->sizeHint().height());
    if (places.meter)
        place(*meter_, *places.meter, controlsHeight());
    // Needs both a running update and room. As the two are kept apart, widening the row brings the
    // meter back without a change of the model.
    meter_->setVisible(meterWanted_ && places.meter.has_value());
}

void CanvasToolbar::modelPropertyChanged(WorkspaceProperty property)
{
    // These are the properties refresh() reads; one newly read there needs a case here.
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
    zoomHolder_->setVisible(zoom.present);
    zoomHolder_->setToolTip(zoom.help);
    // Disabled as well as hidden while the fixed box takes its place.
    zoomControl_->setEnabled(!zoom.fixedFit);
    zoomControl_->setVisible(!zoom.fixedFit);
    fixedFit_->setVisible(zoom.fixedFit);
    for (int index = 0; index < 2; ++index)
        showChoice(*zooms_->button(index), zoomOrder[index] == model_.zoomMode());

    meterWanted_ = showsRenderMeter(model_.isRendering(), model_.conversionProgress().has_value(),
                                    model_.renderMeter().has_value());
    // The estimate is read through renderMeter(), which must hold a value whenever the meter is
    // wanted.
    if (meterWanted_)
        meter_->setEstimate(model_.renderMeter()->startedAt, model_.renderMeter()->window);
    // Comes last: placing the children uses meterWanted_, and the zoom's presence changes the size
    // hint.
    applySizes();
}

}  // namespace quessel
