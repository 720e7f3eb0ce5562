#pragma once

#include <cstddef>
#include <functional>
#include <variant>

namespace brisane {

class JsonReader;
class JsonValue;

// Where a range sample was taken, in normalised coordinates of the sampled image (0 to 1).
struct MaskRangeSourcePoint {
    double x = 0;
    double y = 0;

    // All keys required. Throws JsonError.
    static MaskRangeSourcePoint fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const MaskRangeSourcePoint&, const MaskRangeSourcePoint&) = default;
};

struct MaskRangeSourceRectangle {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    // All keys required. Throws JsonError.
    static MaskRangeSourceRectangle fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const MaskRangeSourceRectangle&, const MaskRangeSourceRectangle&) = default;
};

// A clicked point or a dragged rectangle.
using MaskRangeSourceGeometry = std::variant<MaskRangeSourcePoint, MaskRangeSourceRectangle>;

// One flat object: "kind" ("point" or "rectangle"), "x", "y", and for a rectangle "width" and
// "height". The kind decides which keys are required; another kind fails. Throws JsonError.
MaskRangeSourceGeometry maskRangeSourceGeometryFromJson(const JsonReader& reader);
JsonValue toJson(const MaskRangeSourceGeometry& geometry);

}  // namespace brisane

template <>
struct std::hash<brisane::MaskRangeSourcePoint> {
    std::size_t operator()(const brisane::MaskRangeSourcePoint& point) const noexcept;
};

template <>
struct std::hash<brisane::MaskRangeSourceRectangle> {
    std::size_t operator()(const brisane::MaskRangeSourceRectangle& rectangle) const noexcept;
};
