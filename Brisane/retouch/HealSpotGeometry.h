#pragma once

// How the healing services place a spot on a W × H image (pixels, origin top left, pixel (i, j)
// centred at (i + 0.5, j + 0.5)): centre (x · W, y · H), radius max(1.5, radius · W), donor offsets
// in whole pixels of image widths on both axes, rounded half away from zero.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "Brisane/model/HealSpot.h"

namespace brisane::healgeometry {

constexpr double smallestRadius = 1.5;
constexpr double coordinateLimit = 1'000'000;  // spot numbers are sanitised to ± this many image sizes

inline double spotRadius(double radiusFraction, double width) { return std::max(smallestRadius, radiusFraction * width); }

// x, y and radius: 0 when not a number, limited to ± 1,000,000; the other fields as they are.
inline HealSpot sanitised(HealSpot spot)
{
    const auto limit = [](double value) {
        return std::isnan(value) ? 0.0 : std::clamp(value, -coordinateLimit, coordinateLimit);
    };
    spot.x = limit(spot.x);
    spot.y = limit(spot.y);
    spot.radius = limit(spot.radius);
    return spot;
}

// Whole donor offsets a disc of radius `reach` around `center` may move by and stay inside an
// axis of `size` pixels: ceil(reach − center) … floor(size − reach − center); none when empty.
struct OffsetRange {
    std::int64_t low, high;
};
inline std::optional<OffsetRange> allowedOffsets(double center, double reach, double size)
{
    const double low = std::ceil(reach - center), high = std::floor(size - reach - center);
    if (!(low <= high))
        return std::nullopt;
    return OffsetRange{std::int64_t(low), std::int64_t(high)};
}

// A wanted offset of `fraction` image widths, in whole pixels (halves away from zero), limited to
// four sizes of its axis either way.
inline std::int64_t wantedOffset(double fraction, double width, double axisSize)
{
    const double limit = 4 * axisSize;
    return std::int64_t(std::round(std::clamp(fraction * width, -limit, limit)));
}

}  // namespace brisane::healgeometry
