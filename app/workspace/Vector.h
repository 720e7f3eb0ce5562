#pragma once

namespace quessel {

// A displacement in a plane (an offset between two points), in the units of the points it
// joins.
struct Vector {
    double dx = 0;
    double dy = 0;
    friend bool operator==(const Vector&, const Vector&) = default;
};

}  // namespace quessel
