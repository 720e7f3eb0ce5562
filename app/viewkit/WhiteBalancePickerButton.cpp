/*
 * Draws a checkable button whose selected state is a reflection of the workspace model. A click
 * only asks the model to begin a pick; the model's property notifications then lead to refresh(),
 * which derives the checked state, symbol colour and enabled state anew. Painting asks
 * isSelected() again rather than reading the checked flag. The model is held by reference and must
 * outlive the button.
 */
#include "app/viewkit/WhiteBalancePickerButton.h"

#include <algorithm>
#include <cmath>

#include <QIcon>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/PaletteQt.h"
#include "app/viewkit/QuesselStyle.h"
#include "app/viewkit/SymbolTint.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

namespace {

const char* const eyedropperIcon = ":/icons/eyedropper.svg";
constexpr double symbolShare = 0.5;  // of the square's side
constexpr double disabledOpacity = 0.7;
constexpr double selectedSquareLevel = 0.42;
constexpr double selectedSymbolLevel = 0.18;

int levelOf(double whiteLevel)
{
    // Rounds to the nearest 8-bit level: 0.42 gives 107 (from 107.1) and 0.18 gives 46 (from
    // 45.9).
    return int(std::lround(whiteLevel * 255));
}

QColor whiteLevel(double level)
{
    const int value = levelOf(level);
    return {value, value, value};
}

// The symbol rests dark on the selected square's white, else in the light grey.
SRGBColor restingSymbolColour(bool selected)
{
    if (!selected)
        return Palette::textSecondary;
    const auto level = static_cast<std::uint8_t>(levelOf(selectedSymbolLevel));
    return {level, level, level};
}

// The square's side at the present text size in whole pixels: the button's own size.
int wholePixelSide()
{
    // Text scale 1.1 gives 30.8, so a side of 31 pixels. The size hint and the painting both use
    // this, so they agree.
    return int(std::lround(whiteBalancePickerMetrics(inspectorScale()).side));
}

}  // namespace

WhiteBalancePickerMetrics whiteBalancePickerMetrics(double textScale)
{
    WhiteBalancePickerMetrics metrics;
    metrics.side = 28 * textScale;
    return metrics;
}

WhiteBalancePickerButton::WhiteBalancePickerButton(WorkspaceModel& model, WhiteBalanceEditScope scope,
                                                   const QString& help, QWidget* parent)
    : QAbstractButton(parent)
    , model_(model)
    , scope_(std::move(scope))
{
    setAttribute(Qt::WA_Hover);
    setButtonLook(*this, ButtonLookKind::icon);
    setIcon(symbolIcon(QString::fromLatin1(eyedropperIcon)));
    setFocusPolicy(Qt::TabFocus);
    setCheckable(true);  // so that assistive tools hear the selected state
    setToolTip(help);
    setAccessibleName("White Balance Eyedropper");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The scope is read when the click comes, and nothing is marked selected here; that waits for
    // the model's notification.
    connect(this, &QAbstractButton::clicked, this, [this] { model_.beginWhiteBalancePick(scope_); });
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this,
            &WhiteBalancePickerButton::modelPropertyChanged);
    // The notifier reports changes only, so the state the model already has must be read once
    // here.
    refresh();
}

bool WhiteBalancePickerButton::isSelected() const
{
    // Both parts are needed: with the tool active for another mask layer, this button stays
    // unselected.
    return model_.activeTool() == WorkspaceModel::Tool::whiteBalance && model_.whiteBalanceTarget() == scope_;
}

QString WhiteBalancePickerButton::accessibleValue() const
{
    return isSelected() ? QStringLiteral("Selected") : QStringLiteral("Not selected");
}

void WhiteBalancePickerButton::setHostEnabled(bool enabled)
{
    hostEnabled_ = enabled;
    refresh();
}

void WhiteBalancePickerButton::refresh()
{
    // setChecked() emits toggled() but not clicked(), so following the model cannot start another
    // pick.
    setChecked(isSelected());
    setRestingForeground(*this, restingSymbolColour(isSelected()));
    // The host's wish is kept in hostEnabled_ apart from the sampling state, so the end of a
    // measurement does not enable a button the host has disabled.
    setEnabled(hostEnabled_ && !model_.whiteBalanceSampling());
    update();
}

// The base class would flip the checked state on a click, so clicking a selected button would
// uncheck it while the model still had its tool active.
void WhiteBalancePickerButton::nextCheckState()
{
    // The model decides the selected state; a click only arms.
}

void WhiteBalancePickerButton::modelPropertyChanged(WorkspaceProperty property)
{
    // These are the properties that isSelected() and refresh() depend on; a new dependency there
    // needs its case here.
    switch (property) {
    case WorkspaceProperty::activeTool:
    case WorkspaceProperty::whiteBalanceTarget:
    case WorkspaceProperty::whiteBalanceSampling:
        refresh();
        break;
    default:
        break;
    }
}

QSize WhiteBalancePickerButton::sizeHint() const
{
    const int side = wholePixelSide();
    return {side, side};
}

void WhiteBalancePickerButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    const WhiteBalancePickerMetrics metrics = whiteBalancePickerMetrics(inspectorScale());
    // The square in whole pixels inside the button, so that the chip's border is drawn whole.
    const int side = std::min({wholePixelSide(), width(), height()});
    // A layout may give more or less room than the hint: in a 40 by 30 button a side of 28 starts
    // at (6, 1).
    const QRect square((width() - side) / 2, (height() - side) / 2, side, side);
    QStyleOptionButton option;
    option.initFrom(this);
    // initFrom() takes the general widget state but not whether the button is held down.
    if (isDown())
        option.state |= QStyle::State_Sunken;
    option.rect = square;
    option.icon = icon();
    // Taken from the side actually drawn, so the symbol shrinks with a squeezed square; 28 gives
    // 14.
    const int symbolSide = int(std::lround(side * symbolShare));
    option.iconSize = QSize(symbolSide, symbolSide);

    // The chip, then while selected the grey square with its white inset, then the symbol.
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    if (isSelected()) {
        // The saved state keeps the disabled opacity and the antialiasing from reaching the symbol
        // drawn after restore().
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? 1.0 : disabledOpacity);
        QPainterPath outer;
        outer.addRoundedRect(QRectF(square), metrics.outerRadius, metrics.outerRadius);
        painter.fillPath(outer, whiteLevel(selectedSquareLevel));
        QPainterPath inner;
        // An inset of 3 on each edge turns a side of 28 into a white square of 22 within a grey
        // ring.
        inner.addRoundedRect(QRectF(square).adjusted(metrics.inset, metrics.inset, -metrics.inset, -metrics.inset),
                             metrics.innerRadius, metrics.innerRadius);
        painter.fillPath(inner, Qt::white);
        painter.restore();
    }
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

}  // namespace quessel
