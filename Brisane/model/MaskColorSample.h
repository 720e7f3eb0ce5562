#pragma once

#include <cmath>
#include <cstddef>
#include <functional>

#include "Brisane/platform/Uuid.h"

namespace brisane {

// One colour as CIE L*a*b* (D65 white point), computed from linear sRGB.
struct MaskColorSample {
    Uuid id = Uuid::random();
    double lightness = 0;  // L*, 0 to 100
    double a = 0;
    double b = 0;

    // The three numbers are finite (the identifier plays no part).
    bool isFinite() const { return std::isfinite(lightness) && std::isfinite(a) && std::isfinite(b); }

    friend bool operator==(const MaskColorSample&, const MaskColorSample&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::MaskColorSample> {
    std::size_t operator()(const brisane::MaskColorSample& sample) const noexcept;
};
