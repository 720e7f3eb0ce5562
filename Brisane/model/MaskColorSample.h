#pragma once

#include <cmath>
#include <cstddef>
#include <functional>

#include "Brisane/platform/Uuid.h"

namespace brisane {

class JsonReader;
class JsonValue;

// One colour as CIE L*a*b* (D65 white point), computed from linear sRGB.
struct MaskColorSample {
    Uuid id = Uuid::random();
    double lightness = 0;  // L*, 0 to 100
    double a = 0;
    double b = 0;

    // The three numbers are finite (the identifier plays no part).
    bool isFinite() const { return std::isfinite(lightness) && std::isfinite(a) && std::isfinite(b); }

    // "id", "lightness", "a", "b", all required. Throws JsonError.
    static MaskColorSample fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const MaskColorSample&, const MaskColorSample&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::MaskColorSample> {
    std::size_t operator()(const brisane::MaskColorSample& sample) const noexcept;
};
