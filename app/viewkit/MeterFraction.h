#pragma once

// How far an estimated progress bar has filled. Neither the render meter nor the healing
// preparation meter knows the real progress: each fills towards 90 % over its estimate and
// holds there. Qt-free.

#include <chrono>
#include <optional>

namespace quessel {

using MeterClock = std::chrono::system_clock;

// The fraction at `now` for work that began at `start` and is expected to take `estimateSeconds`:
// 0 without a start or with an estimate of 0 or less; elapsed / estimate × 0.9 (a start in the
// future counts as no time elapsed), capped at 0.9 (a result that is not a number counts as 0.9).
double estimateMeterFraction(MeterClock::time_point now, std::optional<MeterClock::time_point> start,
                             double estimateSeconds);

// The render meter draws nothing for this long, so short updates never flash a bar.
inline constexpr std::chrono::milliseconds renderMeterDelay{220};
// Both meters redraw on this interval while they are shown.
inline constexpr std::chrono::milliseconds meterRedrawInterval{80};
// The expected duration of the healing model's one-time preparation.
inline constexpr int healModelPreparationEstimateSeconds = 12;

// Whether the render meter shows its bar at `now`.
bool renderMeterShowsBar(MeterClock::time_point now, MeterClock::time_point start);

}  // namespace quessel
