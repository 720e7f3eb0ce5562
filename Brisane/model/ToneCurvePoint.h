#pragma once

#include <cstddef>
#include <functional>

#include "Brisane/platform/Hashing.h"

namespace brisane {

class JsonReader;
class JsonValue;

// One point of a point curve: input x and output y, both on the encoded tone scale (0…1).
struct ToneCurvePoint {
    double x = 0.0;
    double y = 0.0;

    // {"x": …, "y": …}; both required. Throws JsonError.
    static ToneCurvePoint fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const ToneCurvePoint&, const ToneCurvePoint&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::ToneCurvePoint> {
    std::size_t operator()(const brisane::ToneCurvePoint& point) const noexcept
    {
        return brisane::hashValues(point.x, point.y);
    }
};
