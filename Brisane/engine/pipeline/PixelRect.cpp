/*
 * Does rectangle arithmetic on edges rather than sizes: each operation widens to 64 bits, works
 * out the two corners and hands them to clampToPlane, which cuts them to the representable plane
 * and turns them back into origin and size. Empty and infinite operands are mostly settled before
 * that, since their edges carry no useful position.
 */
#include "Brisane/engine/pipeline/PixelRect.h"

#include <cmath>

namespace brisane {

namespace {

// Keeps finite arithmetic from overflowing when one side is the infinite plane.
PixelRect clampToPlane(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1)
{
    const std::int64_t lo = PixelRect::infiniteOrigin;
    const std::int64_t hi = std::int64_t(PixelRect::infiniteOrigin) + PixelRect::infiniteSize;
    x0 = std::clamp(x0, lo, hi);
    y0 = std::clamp(y0, lo, hi);
    x1 = std::clamp(x1, lo, hi);
    y1 = std::clamp(y1, lo, hi);
    // Crossed or touching edges mean no pixels. The intersection relies on this: spans 0 to 10 and
    // 10 to 20 give x0 = x1 = 10, hence the empty rectangle.
    if (x1 <= x0 || y1 <= y0)
        return {};
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

}  // namespace

PixelRect PixelRect::intersection(const PixelRect& other) const
{
    if (isEmpty() || other.isEmpty())
        return {};
    return clampToPlane(std::max<std::int64_t>(x, other.x), std::max<std::int64_t>(y, other.y),
                        std::min<std::int64_t>(std::int64_t(x) + width, std::int64_t(other.x) + other.width),
                        std::min<std::int64_t>(std::int64_t(y) + height, std::int64_t(other.y) + other.height));
}

PixelRect PixelRect::unionWith(const PixelRect& other) const
{
    // An empty operand must not take part in the minimum and maximum, or its origin would stretch
    // the result.
    if (isEmpty())
        return other.isEmpty() ? PixelRect{} : other;
    if (other.isEmpty())
        return *this;
    return clampToPlane(std::min<std::int64_t>(x, other.x), std::min<std::int64_t>(y, other.y),
                        std::max<std::int64_t>(std::int64_t(x) + width, std::int64_t(other.x) + other.width),
                        std::max<std::int64_t>(std::int64_t(y) + height, std::int64_t(other.y) + other.height));
}

PixelRect PixelRect::outset(int dx, int dy) const
{
    if (isEmpty())
        return {};
    // Returned before any arithmetic, because a negative outset would otherwise pull the edges in
    // and make the plane finite. A finite rectangle shrunk too far becomes empty: width 4 with dx
    // = -3 crosses its edges.
    if (isInfinite())
        return *this;
    return clampToPlane(std::int64_t(x) - dx, std::int64_t(y) - dy, std::int64_t(x) + width + dx,
                        std::int64_t(y) + height + dy);
}

PixelRect PixelRect::offsetBy(int dx, int dy) const
{
    if (isEmpty() || isInfinite())
        return *this;
    return clampToPlane(std::int64_t(x) + dx, std::int64_t(y) + dy, std::int64_t(x) + width + dx,
                        std::int64_t(y) + height + dy);
}

PixelRect PixelRect::covering(const Rect& rect)
{
    if (rect.isNull() || rect.isEmpty())
        return {};
    Rect r = rect.integral();
    const double lo = infiniteOrigin, hi = double(infiniteOrigin) + infiniteSize;
    // Infinite edges may go on, as the clamp below brings them to the plane's border; NaN would
    // pass through the clamp unchanged.
    if (!std::isfinite(r.minX()) || !std::isfinite(r.minY()) || !std::isfinite(r.maxX()) || !std::isfinite(r.maxY())) {
        if (std::isnan(r.minX()) || std::isnan(r.minY()) || std::isnan(r.maxX()) || std::isnan(r.maxY()))
            return {};
    }
    // Clamped while still double, since converting an out-of-range double to an integer is
    // undefined.
    return clampToPlane(std::int64_t(std::clamp(r.minX(), lo, hi)), std::int64_t(std::clamp(r.minY(), lo, hi)),
                        std::int64_t(std::clamp(r.maxX(), lo, hi)), std::int64_t(std::clamp(r.maxY(), lo, hi)));
}

bool PixelRect::contains(const PixelRect& other) const
{
    // An empty rectangle counts as contained in nothing, not even in itself.
    if (isEmpty() || other.isEmpty())
        return false;
    return other.x >= x && other.y >= y && std::int64_t(other.x) + other.width <= std::int64_t(x) + width
        && std::int64_t(other.y) + other.height <= std::int64_t(y) + height;
}

}  // namespace brisane
