#pragma once

#include <cstddef>
#include <functional>

#include "Brisane/platform/Hashing.h"

namespace brisane {

class JsonReader;
class JsonValue;

// One colour in linear sRGB; in a measurement, the per-channel medians of the patch.
struct WhiteBalanceRGB {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;

    // Every key is required on reading; other keys are ignored. Throws JsonError.
    static WhiteBalanceRGB fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const WhiteBalanceRGB&, const WhiteBalanceRGB&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::WhiteBalanceRGB> {
    std::size_t operator()(const brisane::WhiteBalanceRGB& c) const noexcept
    {
        return brisane::hashValues(c.red, c.green, c.blue);
    }
};
