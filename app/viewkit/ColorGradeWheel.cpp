/*
 * Builds one grading wheel as a column of title, disc and strength readout, and forwards size and
 * refresh calls to the disc. The disc reads the bindings and handles the pointer; when its values
 * change it calls back, and the readout then takes its text and colour from the amount the disc
 * holds. The enabled state drives the opacity effect separately, through change events.
 */
#include "app/viewkit/ColorGradeWheel.h"

#include <algorithm>

#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>

#include "app/viewkit/ColorGradeWheelDisc.h"
#include "app/viewkit/ColorGradeWheelMaths.h"
#include "app/viewkit/InspectorMetrics.h"
#include "app/viewkit/PaletteQt.h"

namespace quessel {

namespace {

constexpr double disabledOpacity = 0.7;
constexpr int stackSpacing = 5;

}  // namespace

ColorGradeWheel::ColorGradeWheel(QString title, DoubleBinding hue, DoubleBinding amount, double diameter,
                                 std::function<void(bool)> onEditingChanged, std::function<void(double, double)> write,
                                 QWidget* parent)
    : QWidget(parent)
    , title_(new QLabel(title))
    , disc_(new ColorGradeWheelDisc(title, std::move(hue), std::move(amount), diameter, std::move(onEditingChanged),
                                    std::move(write)))
    , readout_(new QLabel)
    , fade_(new QGraphicsOpacityEffect(this))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(stackSpacing);
    stack->addWidget(title_, 0, Qt::AlignHCenter);
    stack->addWidget(disc_, 0, Qt::AlignHCenter);
    stack->addWidget(readout_, 0, Qt::AlignHCenter);

    setInspectorFont(*title_, 10);
    setTextColour(*title_, Palette::labelText);
    setInspectorFont(*readout_, 10);
    QFont digits = readout_->font();
    digits.setStyleHint(QFont::Monospace);
    readout_->setFont(digits);
    readout_->setAlignment(Qt::AlignHCenter);

    // The fade is set once and only switched on while disabled: enabled, nothing is drawn
    // through it.
    fade_->setOpacity(disabledOpacity);
    setGraphicsEffect(fade_);
    // Change events report later switches only, so the starting state is applied by hand; a new
    // effect is enabled and would otherwise dim an enabled wheel.
    followEnabled();

    disc_->onValuesChanged = [this] { showReadout(); };
    // The disc read its values in its own constructor, before the callback was set, so the first
    // text is filled in here.
    showReadout();
}

const QString& ColorGradeWheel::title() const
{
    return disc_->title();
}

double ColorGradeWheel::diameter() const
{
    return disc_->diameter();
}

void ColorGradeWheel::setDiameter(double diameter)
{
    disc_->setDiameter(diameter);
}

// Works the size out without resizing the disc, so a layout can try out widths. The sum must match
// the constructor's stack: three items, two gaps, no margins. At diameter 0 only the labels and
// the two gaps remain.
QSize ColorGradeWheel::sizeAt(double diameter) const
{
    const int side = ColorGradeWheelDisc::sideFor(diameter);
    const QSize title = title_->sizeHint();
    const QSize readout = readout_->sizeHint();
    return {std::max({title.width(), side, readout.width()}),
            title.height() + stackSpacing + side + stackSpacing + readout.height()};
}

void ColorGradeWheel::refresh()
{
    disc_->refresh();
}

double ColorGradeWheel::drawnOpacity() const
{
    return fade_->isEnabled() ? fade_->opacity() : 1.0;
}

void ColorGradeWheel::showReadout()
{
    const double amount = disc_->amount();
    const QString text = QString::fromStdString(colorGradeWheelReadout(amount));
    // Text and colour are checked apart: going from 0 to 0.4 keeps the text but changes the
    // colour, while a drag that alters only the hue touches neither.
    if (readout_->text() != text)
        readout_->setText(text);
    const QColor colour = toQColor(colorGradeWheelReadoutColor(amount));
    if (readout_->palette().color(QPalette::WindowText) != colour)
        setTextColour(*readout_, colorGradeWheelReadoutColor(amount));
}

void ColorGradeWheel::followEnabled()
{
    fade_->setEnabled(!isEnabled());
}

void ColorGradeWheel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        followEnabled();
}

}  // namespace quessel
