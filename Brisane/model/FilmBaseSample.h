#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "Brisane/model/CGRectCodable.h"
#include "Brisane/platform/Hashing.h"

namespace brisane {

class JsonReader;
class JsonValue;

// One measured patch of clear film base: where it was taken and its red, green and blue values.
struct FilmBaseSample {
    // The `measuredColorSpace` of every sample the film-base sampler measures.
    static constexpr const char* negativeColorSpaceMarker = "display-p3";

    CGRectCodable normalizedRect;  // the patch in normalised image coordinates (0…1 across)
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    // Which colour space red, green and blue are read in; absent in samples stored before the
    // marker existed.
    std::optional<std::string> measuredColorSpace;

    // Reading requires normalizedRect, red, green and blue (missing, null or another kind fails
    // with JsonError); measuredColorSpace may be missing or null. Other keys are ignored.
    static FilmBaseSample fromJson(const JsonReader& reader);
    // measuredColorSpace is left out when absent.
    JsonValue toJson() const;

    friend bool operator==(const FilmBaseSample&, const FilmBaseSample&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::FilmBaseSample> {
    std::size_t operator()(const brisane::FilmBaseSample& s) const noexcept
    {
        return brisane::hashValues(s.normalizedRect, s.red, s.green, s.blue, s.measuredColorSpace);
    }
};
