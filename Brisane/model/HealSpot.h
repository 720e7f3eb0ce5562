#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Brisane/platform/Hashing.h"

namespace brisane {

class JsonReader;
class JsonValue;

// One healing spot of a recipe. Positions and sizes are fractions of the source image as
// decoded (before rotation, mirroring and crop). In an image of width w and height h the
// healing services read the centre as (x·w, y·h), the radius as radius·w and the donor offset
// as (sourceDX·w, sourceDY·w): the radius and both offsets are measured in image widths, also
// on the vertical axis.
struct HealSpot {
    // `engine` of a donor-copy repair; a model repair holds its model version followed by
    // `modelEngineSuffix` (or the older `legacyModelEngineSuffix`).
    static constexpr const char* donorLevelEngine = "heal-donor-level-v1";
    static constexpr const char* modelEngineSuffix = "-heal-full-feather-v3";
    static constexpr const char* legacyModelEngineSuffix = "-heal-full-feather-v2";

    double x = 0.5;       // centre, fraction of the width from the left edge
    double y = 0.5;       // centre, fraction of the height from the top edge
    double radius = 0.005;  // fraction of the width
    double sourceDX = 0.0;  // offset to the donor patch, fraction of the width, positive to the right
    double sourceDY = 0.0;  // offset to the donor patch, fraction of the width, positive downwards
    double gainR = 1.0;     // gains applied to the copied donor's channels
    double gainG = 1.0;
    double gainB = 1.0;
    std::int64_t stroke = 0;  // brush stroke the spot belongs to; 0 = a spot of its own
    std::optional<std::string> engine;  // the healing engine that produced the repair

    // The spot in an image of `width` × `height` pixels, as the healing services read it.
    struct Pixels {
        double centerX = 0.0;
        double centerY = 0.0;
        double radius = 0.0;
        double donorDX = 0.0;  // donor centre = centre + (donorDX, donorDY)
        double donorDY = 0.0;
    };
    Pixels inImage(double width, double height) const
    {
        return {x * width, y * height, radius * width, sourceDX * width, sourceDY * width};
    }

    // Every key is optional: a missing key or null takes the default above (x, y 0.5, radius
    // 0.005, no offset, gains 1, stroke 0, no engine); a present value of the wrong kind fails
    // with JsonError. Other keys are ignored.
    static HealSpot fromJson(const JsonReader& reader);
    // The eight numbers and `stroke` always, `engine` only when present.
    JsonValue toJson() const;

    friend bool operator==(const HealSpot&, const HealSpot&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::HealSpot> {
    std::size_t operator()(const brisane::HealSpot& s) const noexcept
    {
        return brisane::hashValues(s.x, s.y, s.radius, s.sourceDX, s.sourceDY, s.gainR, s.gainG, s.gainB, s.stroke,
                                   s.engine);
    }
};
