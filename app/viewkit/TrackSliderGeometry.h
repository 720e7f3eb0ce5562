#pragma once

namespace quessel {

// Where the track slider draws its thumb and which value a pointer position means, for a
// track `width` wide holding a thumb `thumbDiameter` across. The thumb's centre travels from
// one radius inside the leading end to one radius inside the trailing end; a track narrower
// than the thumb still travels 1 point, so nothing divides by zero. Qt-free.
struct TrackSliderGeometry {
    double lowerBound = 0;
    double upperBound = 1;
    double width = 0;
    double thumbDiameter = 16;

    // The distance the thumb's centre can travel: width − diameter, at least 1.
    double usableWidth() const;
    // The thumb's centre for `value`; a value outside the range sits at the nearer end, and
    // equal bounds put it at the leading end.
    double thumbCentreX(double value) const;
    // The value a pointer at `x` writes: clamped to the bounds, exactly a bound past either
    // end, the lower bound when the bounds are equal.
    double valueAtPointer(double x) const;
};

}  // namespace quessel
