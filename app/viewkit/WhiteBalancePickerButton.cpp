#include "app/viewkit/WhiteBalancePickerButton.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/PaletteQt.h"
#include "app/workspace/WorkspaceModel.h"
#include "app/workspace/WorkspaceModelNotifier.h"
#include "app/workspace/WorkspaceProperty.h"
#include "app/workspace/WorkspaceViewModes.h"

namespace quessel {

namespace {

const char* const eyedropperIcon = ":/icons/eyedropper.svg";
constexpr double symbolShare = 0.5;  // of the square's side

QColor whiteLevel(double level)
{
    const int value = int(std::lround(level * 255));
    return {value, value, value};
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
    setFocusPolicy(Qt::TabFocus);
    setCheckable(true);  // so that assistive tools hear the selected state
    setToolTip(help);
    setAccessibleName("White Balance Eyedropper");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { model_.beginWhiteBalancePick(scope_); });
    connect(&model_.notifier(), &WorkspaceModelNotifier::propertyChanged, this,
            &WhiteBalancePickerButton::modelPropertyChanged);
    refresh();
}

bool WhiteBalancePickerButton::isSelected() const
{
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
    setChecked(isSelected());
    setEnabled(hostEnabled_ && !model_.whiteBalanceSampling());
    update();
}

void WhiteBalancePickerButton::nextCheckState()
{
    // The model decides the selected state; a click only arms.
}

void WhiteBalancePickerButton::modelPropertyChanged(WorkspaceProperty property)
{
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
    const int side = int(std::lround(whiteBalancePickerMetrics(inspectorScale()).side));
    return {side, side};
}

void WhiteBalancePickerButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const WhiteBalancePickerMetrics metrics = whiteBalancePickerMetrics(inspectorScale());
    const QRectF square((width() - metrics.side) / 2, (height() - metrics.side) / 2, metrics.side, metrics.side);
    const bool selected = isSelected();
    if (selected) {
        QPainterPath outer;
        outer.addRoundedRect(square, metrics.outerRadius, metrics.outerRadius);
        painter.fillPath(outer, whiteLevel(0.42));
        QPainterPath inner;
        inner.addRoundedRect(square.adjusted(metrics.inset, metrics.inset, -metrics.inset, -metrics.inset),
                             metrics.innerRadius, metrics.innerRadius);
        painter.fillPath(inner, Qt::white);
    }

    const bool lit = isEnabled() && !selected && (underMouse() || isDown());
    const QColor tint = selected ? whiteLevel(0.18) : toQColor(lit ? Palette::textPrimary : Palette::textSecondary);
    const double symbolSide = metrics.side * symbolShare;
    const double ratio = devicePixelRatioF();
    QImage symbol(QSize(int(std::lround(symbolSide * ratio)), int(std::lround(symbolSide * ratio))),
                  QImage::Format_ARGB32_Premultiplied);
    symbol.fill(Qt::transparent);
    {
        QPainter symbolPainter(&symbol);
        QSvgRenderer(QString(eyedropperIcon)).render(&symbolPainter);
        symbolPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        symbolPainter.fillRect(symbol.rect(), tint);
    }
    symbol.setDevicePixelRatio(ratio);
    painter.drawImage(square.center() - QPointF(symbolSide / 2, symbolSide / 2), symbol);
}

}  // namespace quessel
