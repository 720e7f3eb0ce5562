/*
 * Shows a time-based estimate of progress, computed from a start time, an expected window and the
 * clock. A new estimate, showing the widget and the repeating timer all lead to tick, which renews
 * the accessible texts and requests a repaint; painting then reads the clock again for itself.
 */
#include "app/canvas/RenderEstimateMeter.h"

#include <cmath>

#include "app/viewkit/MeterBarPainting.h"

namespace quessel {

RenderEstimateMeter::RenderEstimateMeter(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("renderEstimateMeter");
    setToolTip("The preview is updating. The bar is an estimate based on how long the last update of this kind "
               "took: it fills to 90%, holds there if this one takes longer, and disappears when the new image "
               "appears.");
    timer_.setInterval(meterRedrawInterval);
    connect(&timer_, &QTimer::timeout, this, &RenderEstimateMeter::tick);
    tick();
}

void RenderEstimateMeter::setEstimate(MeterClock::time_point startedAt, double windowSeconds)
{
    startedAt_ = startedAt;
    window_ = windowSeconds;
    tick();
}

bool RenderEstimateMeter::drawsBar() const
{
    return renderMeterShowsBar(clock_(), startedAt_);
}

double RenderEstimateMeter::fraction() const
{
    return estimateMeterFraction(clock_(), startedAt_, window_);
}

void RenderEstimateMeter::tick()
{
    if (drawsBar()) {
        setAccessibleName("Updating preview");
        // Rounded to whole percent: a fraction of 0.456 is announced as 46 percent.
        setAccessibleDescription(QString("%1 percent").arg(std::lround(fraction() * 100)));
    } else {
        setAccessibleName(QString());
        setAccessibleDescription(QString());
    }
    update();
}

void RenderEstimateMeter::paintEvent(QPaintEvent*)
{
    if (!drawsBar())
        return;
    paintMeterBar(*this, fraction());
}

void RenderEstimateMeter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_.start();
    // Brings the texts and bar up to date at once instead of one timer interval later.
    tick();
}

void RenderEstimateMeter::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

}  // namespace quessel
