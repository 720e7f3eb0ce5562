/*
 * Paints a bar from a start time and an expected duration. The fraction is never stored: painting
 * and the description each compute it from the clock, so the timer only has to call tick() to move
 * the bar.
 */
#include "app/viewkit/EstimatedProgressBar.h"

#include <cmath>

#include "app/viewkit/MeterBarPainting.h"

namespace quessel {

EstimatedProgressBar::EstimatedProgressBar(double estimateSeconds, QWidget* parent)
    : QWidget(parent)
    , estimateSeconds_(estimateSeconds)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    timer_.setInterval(meterRedrawInterval);
    connect(&timer_, &QTimer::timeout, this, &EstimatedProgressBar::tick);
}

void EstimatedProgressBar::setStartedAt(std::optional<MeterClock::time_point> start)
{
    startedAt_ = start;
    tick();
}

double EstimatedProgressBar::fraction() const
{
    return estimateMeterFraction(clock_(), startedAt_, estimateSeconds_);
}

QString EstimatedProgressBar::percentText() const
{
    // Rounds to the nearest whole number: a fraction of 0.456 reads "46 percent".
    return QString("%1 percent").arg(std::lround(fraction() * 100));
}

QSize EstimatedProgressBar::sizeHint() const
{
    return {32, 8};
}

void EstimatedProgressBar::tick()
{
    setAccessibleDescription(percentText());
    update();
}

void EstimatedProgressBar::paintEvent(QPaintEvent*)
{
    paintMeterBar(*this, fraction());
}

void EstimatedProgressBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs before the timer starts and tick() is called, so a start set by the callback already
    // counts in the first value shown.
    if (whenShown_)
        whenShown_();
    timer_.start();
    tick();
}

void EstimatedProgressBar::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

}  // namespace quessel
