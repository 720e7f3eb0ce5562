#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QTimer>
#include <QWidget>

#include "app/viewkit/MeterFraction.h"

namespace quessel {

// A thin progress bar for work whose real progress is unknown: from its start it fills towards
// 90 % over the expected duration and holds there (estimateMeterFraction). Without a start it
// shows 0. It redraws every 80 ms while it is shown, and only then; its accessible description
// reads the shown value as "N percent".
class EstimatedProgressBar : public QWidget {
    Q_OBJECT

public:
    explicit EstimatedProgressBar(double estimateSeconds, QWidget* parent = nullptr);

    const std::optional<MeterClock::time_point>& startedAt() const { return startedAt_; }
    void setStartedAt(std::optional<MeterClock::time_point> start);
    // Run each time the bar comes into view, before its first redraw (the owner sets the start).
    void setWhenShown(std::function<void()> action) { whenShown_ = std::move(action); }
    // Tests give a clock of their own.
    void setClock(std::function<MeterClock::time_point()> clock) { clock_ = std::move(clock); }
    MeterClock::time_point now() const { return clock_(); }

    double fraction() const;
    // The fraction × 100 rounded, then " percent".
    QString percentText() const;
    bool isTicking() const { return timer_.isActive(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void tick();

    double estimateSeconds_;
    std::optional<MeterClock::time_point> startedAt_;
    std::function<void()> whenShown_;
    std::function<MeterClock::time_point()> clock_ = [] { return MeterClock::now(); };
    QTimer timer_;
};

}  // namespace quessel
