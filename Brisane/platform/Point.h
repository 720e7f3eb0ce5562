#pragma once

namespace brisane {

// A point in a plane of 64-bit floats.
struct Point {
    double x = 0;
    double y = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

}  // namespace brisane
