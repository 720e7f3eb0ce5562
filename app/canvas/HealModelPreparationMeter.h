#pragma once

#include <functional>
#include <optional>

#include <QTimer>
#include <QWidget>

#include "app/canvas/MeterFraction.h"

namespace quessel {

// The estimated bar of the healing model's one-time preparation: it fills towards 90 % over
// about 12 seconds from the first time the program saw the preparation (so a canvas rebuilt
// meanwhile continues the bar rather than restarting it), holds there, and goes when the canvas
// stops showing it. Always drawn, redrawn on a timer.
class HealModelPreparationMeter : public QWidget {
    Q_OBJECT

public:
    explicit HealModelPreparationMeter(QWidget* parent = nullptr);

    double fraction() const;
    const std::optional<MeterClock::time_point>& startedAt() const { return startedAt_; }
    void setClock(std::function<MeterClock::time_point()> clock) { clock_ = std::move(clock); }
    // When the program first saw the healing model preparing; recorded on the first call.
    static MeterClock::time_point preparationStartDate(MeterClock::time_point now);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();

    std::optional<MeterClock::time_point> startedAt_;
    std::function<MeterClock::time_point()> clock_ = [] { return MeterClock::now(); };
    QTimer timer_;
};

}  // namespace quessel
