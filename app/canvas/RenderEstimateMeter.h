#pragma once

#include <functional>

#include <QTimer>
#include <QWidget>

#include "app/viewkit/MeterFraction.h"

namespace quessel {

// An estimated progress bar for a running preview update: it fills towards 90 % over the
// expected window and holds there; it draws nothing for its first 0.22 s, so short updates never
// flash a bar. It redraws every 80 ms while it is shown, and only then. The bar fills the
// meter's width, which the toolbar gives it.
class RenderEstimateMeter : public QWidget {
    Q_OBJECT

public:
    explicit RenderEstimateMeter(QWidget* parent = nullptr);

    void setEstimate(MeterClock::time_point startedAt, double windowSeconds);
    // Tests give a clock of their own.
    void setClock(std::function<MeterClock::time_point()> clock) { clock_ = std::move(clock); }
    bool isTicking() const { return timer_.isActive(); }
    // Whether the bar is drawn now, and its fraction.
    bool drawsBar() const;
    double fraction() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();

    MeterClock::time_point startedAt_{};
    double window_ = 0;
    std::function<MeterClock::time_point()> clock_ = [] { return MeterClock::now(); };
    QTimer timer_;
};

}  // namespace quessel
