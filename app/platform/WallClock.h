#pragma once

#include <chrono>

namespace quessel {

// The wall clock: calendar dates (when an edit was made, when a file was written). Injected
// wherever a date is taken, so tests can set it; durations and deadlines use the continuous
// clock instead, which neither jumps nor stops.
class WallClock {
public:
    virtual ~WallClock() = default;
    virtual std::chrono::system_clock::time_point now() const = 0;
};

// The system's clock.
class SystemWallClock final : public WallClock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace quessel
