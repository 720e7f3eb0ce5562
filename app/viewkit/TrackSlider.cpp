/*
 * Draws a horizontal slider and reports what the user picks through two callbacks, without
 * changing its own value. A drag or an accessible step calls onValueChosen, and the thumb moves
 * only when the owner answers with setValue(). Drags are enclosed in onEditingChanged(true) and
 * onEditingChanged(false), and release, hiding, disabling and destruction all close that pair
 * through closeEditingBracket(). An accessible interface, installed once through a factory,
 * exposes value, bounds and step actions to assistive tools.
 */
#include "app/viewkit/TrackSlider.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/TrackSliderGeometry.h"

namespace quessel {

namespace {

constexpr double baseHeight = 24;
constexpr double baseTrackHeight = 5;
constexpr double baseThumbDiameter = 16;

class TrackSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TrackSliderAccessible(TrackSlider* slider)
        : QAccessibleWidget(slider, QAccessible::Slider)
    {
    }

    TrackSlider* slider() const { return static_cast<TrackSlider*>(widget()); }

    // Qt asks for the value interface through this cast; without the override, assistive tools
    // would find the slider's role but not its value or bounds.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return QString::asprintf("%.2f", slider()->value());
        return QAccessibleWidget::text(kind);
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant&) override {}  // adjusted only by steps
    QVariant maximumValue() const override { return slider()->upperBound(); }
    QVariant minimumValue() const override { return slider()->lowerBound(); }
    QVariant minimumStepSize() const override { return (slider()->upperBound() - slider()->lowerBound()) / 100; }

    QStringList actionNames() const override
    {
        if (!slider()->isEnabled())
            return {};
        return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
    }

    // Steps go through increment() and decrement(), so they reach the owner by onValueChosen just
    // as a drag does, but without the editing callbacks.
    void doAction(const QString& name) override
    {
        if (name == QAccessibleActionInterface::increaseAction())
            slider()->increment();
        else if (name == QAccessibleActionInterface::decreaseAction())
            slider()->decrement();
    }
};

// Qt offers class names to each installed factory. The name must match the meta-object's,
// namespace included, and returning null leaves other objects to other factories.
QAccessibleInterface* trackSliderAccessibleFactory(const QString& className, QObject* object)
{
    if (className == QLatin1String("quessel::TrackSlider") && object && object->isWidgetType())
        return new TrackSliderAccessible(static_cast<TrackSlider*>(object));
    return nullptr;
}

}  // namespace

TrackSlider::TrackSlider(QWidget* parent)
    : QWidget(parent)
{
    // The static initialiser runs for the first slider only, so the factory is not installed again
    // for each new one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(trackSliderAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

TrackSlider::~TrackSlider()
{
    // This may call onEditingChanged, so whatever that callback captures must still be alive when
    // the slider is destroyed.
    closeEditingBracket();
}

void TrackSlider::setValue(double value)
{
    // An owner that writes the same value back causes neither a repaint nor an accessibility
    // event.
    if (value == value_)
        return;
    value_ = value;
    update();
    QAccessibleValueChangeEvent event(this, value_);
    QAccessible::updateAccessibility(&event);
}

// The value is not clamped to the new bounds; the owner sets it separately.
void TrackSlider::setRange(double lower, double upper)
{
    lower_ = lower;
    upper_ = upper;
    update();
}

void TrackSlider::setTrack(SliderTrack track)
{
    colors_ = sliderTrackColors(track);
    update();
}

void TrackSlider::increment()
{
    if (!isEnabled() || !onValueChosen)
        return;
    // Between -100 and 100 a step is 2, so from 99.5 the sum 101.5 is cut to 100. The result is
    // only reported; value_ waits for setValue().
    onValueChosen(std::min(upper_, value_ + (upper_ - lower_) / 100));
}

void TrackSlider::decrement()
{
    if (!isEnabled() || !onValueChosen)
        return;
    onValueChosen(std::max(lower_, value_ - (upper_ - lower_) / 100));
}

QSize TrackSlider::sizeHint() const
{
    return {160, int(std::lround(baseHeight * inspectorScale()))};
}

QSize TrackSlider::minimumSizeHint() const
{
    // A minimum width of zero lets a layout squeeze the slider in narrow panels while its height
    // stays fixed.
    return {0, sizeHint().height()};
}

double TrackSlider::thumbDiameter() const
{
    return baseThumbDiameter * inspectorScale();
}

void TrackSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.4);
    const double s = inspectorScale();
    const double w = width();
    const double h = height();

    const double trackHeight = baseTrackHeight * s;
    const QRectF track(0, (h - trackHeight) / 2, w, trackHeight);
    QPainterPath capsule;
    capsule.addRoundedRect(track, trackHeight / 2, trackHeight / 2);
    if (colors_.empty()) {
        painter.fillPath(capsule, QColor::fromRgbF(0.27f, 0.27f, 0.27f));
    } else {
        QLinearGradient gradient(track.topLeft(), track.topRight());
        // Colours are spread evenly: three get the stops 0, 0.5 and 1. A single colour is placed
        // at 0, which avoids dividing zero by zero.
        for (std::size_t at = 0; at < colors_.size(); ++at)
            gradient.setColorAt(colors_.size() == 1 ? 0.0 : double(at) / double(colors_.size() - 1), colors_[at]);
        painter.fillPath(capsule, gradient);
    }

    const double diameter = thumbDiameter();
    // dragTo() builds the same geometry from the same bounds, width and diameter, so drawing and
    // pointer mapping must be changed together.
    const double x = TrackSliderGeometry{lower_, upper_, w, diameter}.thumbCentreX(value_);
    const QRectF thumb(x - diameter / 2, h / 2 - diameter / 2, diameter, diameter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 128));
    // The shadow is half a unit larger on each side and half a unit lower, and is drawn first so
    // that the thumb covers all but its rim.
    painter.drawEllipse(thumb.translated(0, 0.5).adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setBrush(QColor::fromRgbF(0.82f, 0.82f, 0.82f));
    painter.drawEllipse(thumb);
}

void TrackSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        // An ignored press is passed on to the parent widget.
        event->ignore();
        return;
    }
    dragging_ = true;
    dragTo(event->position().x());
}

void TrackSlider::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_)
        dragTo(event->position().x());
}

void TrackSlider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging_)
        return;
    dragging_ = false;
    closeEditingBracket();
}

void TrackSlider::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden slider may not get its release, so the drag is ended here; a release that still
    // arrives finds dragging_ false and returns.
    dragging_ = false;
    closeEditingBracket();
}

void TrackSlider::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // This also covers a parent being disabled, which Qt passes on to its children as the same
    // event.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        dragging_ = false;
        closeEditingBracket();
    }
}

void TrackSlider::dragTo(double x)
{
    if (!isEnabled())
        return;
    // The begin is reported before the first value, so the owner can prepare before anything
    // changes. Later moves of the same drag skip this block.
    if (!isEditing_) {
        isEditing_ = true;
        if (onEditingChanged)
            onEditingChanged(true);
    }
    const double chosen = TrackSliderGeometry{lower_, upper_, double(width()), thumbDiameter()}.valueAtPointer(x);
    if (onValueChosen)
        onValueChosen(chosen);
}

void TrackSlider::closeEditingBracket()
{
    if (!isEditing_)
        return;
    // The flag is cleared before the callback runs, so a callback that hides or disables the
    // slider cannot cause a second end report.
    isEditing_ = false;
    if (onEditingChanged)
        onEditingChanged(false);
}

}  // namespace quessel
