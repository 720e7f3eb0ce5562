#pragma once

#include <cstddef>
#include <functional>

#include "Brisane/platform/Rect.h"

namespace brisane {

class JsonReader;
class JsonValue;

// The stored form of a normalised rectangle (a crop, a film-base patch, the bounds of a stored
// mask). The four numbers are kept exactly as given: a negative width or height is not
// standardised, neither here nor by `rect()`. Equality is plain float equality of the four.
struct CGRectCodable {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    CGRectCodable() = default;
    CGRectCodable(double x, double y, double width, double height)
        : x(x), y(y), width(width), height(height)
    {
    }
    explicit CGRectCodable(const Rect& rect)
        : x(rect.x), y(rect.y), width(rect.width), height(rect.height)
    {
    }

    Rect rect() const { return {x, y, width, height}; }

    // JSON: an object with the numbers "x", "y", "width" and "height". Reading requires all
    // four as numbers (missing, null or another kind fails with JsonError) and ignores other
    // members. Writing refuses numbers that are not finite (when the text is written).
    static CGRectCodable fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const CGRectCodable&, const CGRectCodable&) = default;
};

}  // namespace brisane

// Combines the four numbers in field order; positive and negative zero hash alike.
template <>
struct std::hash<brisane::CGRectCodable> {
    std::size_t operator()(const brisane::CGRectCodable& rect) const noexcept;
};
