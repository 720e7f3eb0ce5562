/*
 * Builds its widgets once and lets refresh derive what they show from the model and the recipe.
 * Control runs in a loop: a button or menu entry acts on the model, the notifier names the changed
 * property, modelPropertyChanged filters it, and refresh reads everything again. The starting
 * point menu has no connection to the notifier, so its refresh is called from here. The model and
 * the recipe binding are held by reference and must outlive the widget.
 */
#include "app/inspector/ColorSectionControls.h"

#include <cmath>

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "Brisane/model/NegativeConversionRecipe.h"
#include "app/inspector/AwaitingFilmBase.h"
#include "app/inspector/ColorStartingPointMenu.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/inspector/InspectorView.h"
#include "app/viewkit/ProgressSpinner.h"
#include "app/viewkit/RecipeBinding.h"
#include "app/viewkit/WhiteBalancePickerButton.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/WorkspaceViewModes.h"
#include "app/viewkit/WrappedLabel.h"

namespace quessel {

namespace {

const char* const eyedropperHelp = "Pick a neutral gray or white area";

QLabel* textLine(bool wraps)
{
    QLabel* label = wraps ? new WrappedLabel : new QLabel;
    label->setTextFormat(Qt::PlainText);  // mask names and messages are never markup
    setInspectorFont(*label, 10);
    setTextColour(*label, Palette::textTertiary);
    return label;
}

}  // namespace

ColorSectionControls::ColorSectionControls(WorkspaceModel& model, const RecipeBinding& recipe, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , recipe_(recipe)
    , menu_(new ColorStartingPointMenu(model, recipe))
    , spinner_(new ProgressSpinner(22 * inspectorScale()))
    , eyedropper_(new WhiteBalancePickerButton(model, WhiteBalanceEditScope::global(), eyedropperHelp))
    , done_(new QPushButton("Done"))
    , maskLine_(textLine(true))
    , message_(textLine(true))
{
    setObjectName("colorSectionControls");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(int(std::lround(6 * inspectorScale())));
    column->addWidget(menu_);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    QLabel* title = textLine(false);
    title->setText("White Balance");
    setTextColour(*title, Palette::labelText);
    header->addWidget(title);
    header->addStretch(1);
    spinner_->setObjectName("whiteBalanceSpinner");
    header->addWidget(spinner_);
    eyedropper_->setObjectName("whiteBalanceEyedropper");
    header->addWidget(eyedropper_);
    done_->setObjectName("whiteBalanceDone");
    done_->setToolTip("Finish white-balance sampling (Esc)");
    setInspectorFont(*done_, 10);
    // The click only clears the tool. The button is hidden by the refresh that follows a change of
    // activeTool, not here.
    connect(done_, &QPushButton::clicked, this, [this] { model_.setActiveTool(std::nullopt); });
    header->addWidget(done_);
    column->addLayout(header);

    maskLine_->setObjectName("whiteBalanceMaskLine");
    column->addWidget(maskLine_);
    message_->setObjectName("whiteBalanceMessage");
    column->addWidget(message_);

    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this,
            &ColorSectionControls::modelPropertyChanged);
    // Has to come after the widgets are in the layouts: until then they have no parent, and
    // setVisible(true) would open them as separate windows. It also sets the first state, as the
    // connection above reports later changes only.
    refresh();
}

// Tests the tool and the target itself, so it is valid to call in any state. A target whose layer
// is no longer in the recipe gives no name.
std::optional<QString> ColorSectionControls::sampledMaskName() const
{
    const std::optional<WhiteBalanceEditScope>& target = model_.whiteBalanceTarget();
    // The order matters: the target is checked for presence before isGlobal is asked, and only a
    // scope that is not global gets as far as the loop, where maskLayerID is dereferenced without
    // another check.
    if (model_.activeTool() != WorkspaceModel::Tool::whiteBalance || !target || target->isGlobal())
        return std::nullopt;
    for (const brisane::MaskLayer& layer : recipe_.recipe().maskLayers)
        if (layer.id == *target->maskLayerID)
            return QString::fromStdString(layer.name);
    return std::nullopt;
}

// Works out the state first and then sets each widget from it, keeping nothing from the previous
// call, so repeated calls give the same result.
void ColorSectionControls::refresh()
{
    const bool waiting = activeFrameAwaitsFilmBase(model_);
    const bool picking = model_.activeTool() == WorkspaceModel::Tool::whiteBalance;
    const std::optional<WhiteBalanceEditScope>& target = model_.whiteBalanceTarget();
    // A target alone is not enough: the white balance tool must be active too. Otherwise a
    // leftover mask target would hide the frame's eyedropper.
    const bool samplingForMask = picking && target && !target->isGlobal();

    menu_->refresh(!waiting);
    spinner_->setVisible(model_.whiteBalanceSampling());
    eyedropper_->setVisible(!samplingForMask);
    eyedropper_->setHostEnabled(!waiting);
    eyedropper_->setToolTip(waiting ? InspectorView::awaitingFilmBaseText : eyedropperHelp);
    done_->setVisible(picking);

    // The name can be missing even while a mask is sampled, if its layer is not found. The line is
    // then hidden, yet the eyedropper stays hidden as well, since that depends on samplingForMask
    // alone.
    const std::optional<QString> maskName = samplingForMask ? sampledMaskName() : std::nullopt;
    maskLine_->setVisible(maskName.has_value());
    if (maskName)
        maskLine_->setText(QStringLiteral("Sampling white balance for mask “") + *maskName + QStringLiteral("”"));

    const std::optional<std::string>& message = model_.whiteBalanceMessage();
    message_->setVisible(message.has_value());
    message_->setText(message ? QString::fromStdString(*message) : QString());
    setTextColour(*message_, model_.whiteBalanceMessageIsError() ? Palette::caution : Palette::textTertiary);
}

void ColorSectionControls::modelPropertyChanged(WorkspaceProperty property)
{
    // Must list the model properties that refresh depends on, or the controls go on showing an old
    // value. activeJobID and filmBaseApplyPendingIDs are here because activeFrameAwaitsFilmBase
    // reads both.
    switch (property) {
    case WorkspaceProperty::activeTool:
    case WorkspaceProperty::whiteBalanceTarget:
    case WorkspaceProperty::whiteBalanceSampling:
    case WorkspaceProperty::whiteBalanceMessage:
    case WorkspaceProperty::whiteBalanceMessageIsError:
    case WorkspaceProperty::filmBaseApplyPendingIDs:
    case WorkspaceProperty::activeJobID:
    case WorkspaceProperty::jobs:
        refresh();
        break;
    default:
        break;
    }
}

}  // namespace quessel
