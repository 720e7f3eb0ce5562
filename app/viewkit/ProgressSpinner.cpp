/*
 * Paints a ring of fading strokes and moves the brightest on by one at each timer tick. The show
 * and hide events start and stop the timer, so a hidden spinner causes no ticks; step_ is the
 * state that links the timer to the painting.
 */
#include "app/viewkit/ProgressSpinner.h"

#include <cmath>

#include <QPainter>
#include <QTimer>

namespace quessel {

namespace {

constexpr int spokes = 12;
constexpr int stepMilliseconds = 80;

}  // namespace

ProgressSpinner::ProgressSpinner(double side, QWidget* parent)
    : QWidget(parent)
    , side_(side)
    , timer_(new QTimer(this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName("In progress");
    timer_->setInterval(stepMilliseconds);
    connect(timer_, &QTimer::timeout, this, [this] {
        step_ = (step_ + 1) % spokes;
        update();
    });
}

QSize ProgressSpinner::sizeHint() const
{
    const int side = int(std::lround(side_));
    return {side, side};
}

void ProgressSpinner::showEvent(QShowEvent* event)
{
    timer_->start();
    QWidget::showEvent(event);
}

void ProgressSpinner::hideEvent(QHideEvent* event)
{
    timer_->stop();
    QWidget::hideEvent(event);
}

void ProgressSpinner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0;
    QPen pen(QColor(224, 224, 224));
    pen.setWidthF(std::max(1.5, radius * 0.16));
    pen.setCapStyle(Qt::RoundCap);
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // The spoke `step_` is brightest; those behind it fade.
        const int behind = (step_ - spoke + spokes) % spokes;
        QColor colour = pen.color();
        // With step_ at 2, spoke 2 is 0 behind and has alpha 1, spoke 1 has about 0.93, and spoke
        // 3, which is 11 behind, has 0.25.
        colour.setAlphaF(1.0 - 0.75 * behind / double(spokes - 1));
        pen.setColor(colour);
        painter.setPen(pen);
        // Saving and restoring undoes the rotation, which would otherwise add up from spoke to
        // spoke.
        painter.save();
        painter.rotate(spoke * 360.0 / spokes);
        painter.drawLine(QPointF(0, -radius * 0.45), QPointF(0, -radius * 0.9));
        painter.restore();
    }
}

}  // namespace quessel
