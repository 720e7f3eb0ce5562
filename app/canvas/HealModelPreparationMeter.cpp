#include "app/canvas/HealModelPreparationMeter.h"

#include <cmath>

#include "app/canvas/MeterBarPainting.h"
#include "app/canvas/ModelPreparationStartDate.h"

namespace quessel {

HealModelPreparationMeter::HealModelPreparationMeter(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("healModelPreparationMeter");
    setFixedWidth(80);
    setAccessibleName("Preparing healing");
    setToolTip(QString("Quessel is preparing the healing model for this computer, a one-time setup. The bar is an "
                       "estimate: it fills to 90% over about %1 seconds, holds there if setup runs longer, and "
                       "healing is ready the moment the model is.")
                   .arg(healModelPreparationEstimateSeconds));
    timer_.setInterval(meterRedrawInterval);
    connect(&timer_, &QTimer::timeout, this, &HealModelPreparationMeter::tick);
}

MeterClock::time_point HealModelPreparationMeter::preparationStartDate(MeterClock::time_point now)
{
    return modelPreparationStartDate("healing", now);
}

double HealModelPreparationMeter::fraction() const
{
    return estimateMeterFraction(clock_(), startedAt_, healModelPreparationEstimateSeconds);
}

void HealModelPreparationMeter::tick()
{
    setAccessibleDescription(QString("%1 percent").arg(std::lround(fraction() * 100)));
    update();
}

void HealModelPreparationMeter::paintEvent(QPaintEvent*)
{
    paintMeterBar(*this, fraction());
}

void HealModelPreparationMeter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!startedAt_)
        startedAt_ = preparationStartDate(clock_());
    timer_.start();
    tick();
}

void HealModelPreparationMeter::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

}  // namespace quessel
