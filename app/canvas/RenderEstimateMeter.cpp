#include "app/canvas/RenderEstimateMeter.h"

#include <cmath>

#include <QPainter>
#include <QPainterPath>

#include "app/shell/PaletteQt.h"

namespace quessel {

RenderEstimateMeter::RenderEstimateMeter(QWidget* parent)
    : QWidget(parent)
{
    setObjectName("renderEstimateMeter");
    setFixedWidth(80);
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
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double barHeight = 4;
    const QRectF track(0, (height() - barHeight) / 2, width(), barHeight);
    QPainterPath trackPath;
    trackPath.addRoundedRect(track, 2, 2);
    painter.fillPath(trackPath, toQColor(PaintColor{Palette::textPrimary, 0.2}));
    QPainterPath fill;
    fill.addRoundedRect(QRectF(track.x(), track.y(), track.width() * fraction(), barHeight), 2, 2);
    painter.fillPath(fill, toQColor(Palette::progress));
}

void RenderEstimateMeter::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    timer_.start();
    tick();
}

void RenderEstimateMeter::hideEvent(QHideEvent* event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

}  // namespace quessel
