/*
 * Maps slider values to thumb positions and back; both directions shift by one radius and scale by
 * usableWidth(), so a pointer on the drawn centre reads back its value, up to rounding.
 */
#include "app/viewkit/TrackSliderGeometry.h"

#include <algorithm>

namespace quessel {

double TrackSliderGeometry::usableWidth() const
{
    return std::max(1.0, width - thumbDiameter);
}

double TrackSliderGeometry::thumbCentreX(double value) const
{
    const double span = upperBound - lowerBound;
    // Width 116, thumb 16, bounds 0 to 10: value 5 gives t 0.5 and a centre at 58.
    const double t = span > 0 ? (value - lowerBound) / span : 0.0;
    return usableWidth() * std::clamp(t, 0.0, 1.0) + thumbDiameter / 2;
}

double TrackSliderGeometry::valueAtPointer(double x) const
{
    const double fraction = std::clamp((x - thumbDiameter / 2) / usableWidth(), 0.0, 1.0);
    if (fraction >= 1.0)
        return upperBound;  // exactly the bound, not lower + span × 1 rounded
    return lowerBound + (upperBound - lowerBound) * fraction;
}

}  // namespace quessel
