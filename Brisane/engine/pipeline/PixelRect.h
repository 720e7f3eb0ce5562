#pragma once

#include <algorithm>
#include <cstdint>

#include "Brisane/platform/Rect.h"

namespace brisane {

// A rectangle of whole pixels in the engine's image coordinates: x grows to the right, y grows
// upwards (the first row of a bitmap is the top one, so it has the largest y). Pixel (x, y)
// covers the unit square whose lower-left corner is (x, y). A rectangle is either finite or
// the infinite plane of a generator or of an image clamped to its extent.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    // Coordinates stay well inside int: images are far smaller than this.
    static constexpr int infiniteOrigin = -(1 << 29);
    static constexpr int infiniteSize = 1 << 30;

    static PixelRect infinite() { return {infiniteOrigin, infiniteOrigin, infiniteSize, infiniteSize}; }

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool isInfinite() const { return width >= infiniteSize || height >= infiniteSize; }
    int maxX() const { return x + width; }
    int maxY() const { return y + height; }
    std::int64_t area() const { return isEmpty() ? 0 : std::int64_t(width) * height; }

    // The common pixels; the empty rectangle {0, 0, 0, 0} when there are none.
    PixelRect intersection(const PixelRect& other) const;
    // The smallest rectangle holding both; an empty rectangle is ignored.
    PixelRect unionWith(const PixelRect& other) const;
    // Grown by dx on the left and right and dy at the bottom and top (shrunk when negative);
    // the infinite rectangle stays infinite.
    PixelRect outset(int dx, int dy) const;
    PixelRect offsetBy(int dx, int dy) const;
    bool contains(const PixelRect& other) const;
    bool contains(int px, int py) const { return px >= x && px < maxX() && py >= y && py < maxY(); }

    // As a geometry rectangle (the infinite plane becomes a very large finite one).
    Rect rect() const { return {double(x), double(y), double(width), double(height)}; }
    // The pixels a geometry rectangle touches (its integral rectangle); null or empty gives the
    // empty rectangle; edges beyond the representable plane are clamped to it.
    static PixelRect covering(const Rect& rect);

    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace brisane
