#include "app/viewkit/ShrunkLabel.h"

#include <algorithm>

namespace quessel {

namespace {

// The least a step shrinks when the width fell short of its proportional share.
constexpr double smallestScaleStep = 0.01;

}  // namespace

ShrunkLabel shrinkToFit(const std::function<double(double scale)>& widthAt, double available, double minimumScale)
{
    double width = widthAt(1);
    if (width <= available || width <= 0)
        return {1, false};
    double scale = 1;
    while (width > available && scale > minimumScale) {
        scale = std::max(minimumScale, std::min(scale - smallestScaleStep, scale * available / width));
        width = widthAt(scale);
    }
    return {scale, width > available};
}

}  // namespace quessel
