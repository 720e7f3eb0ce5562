#pragma once

#include <cstddef>
#include <functional>

namespace brisane {

class JsonReader;
class JsonValue;

// A position in normalised coordinates of the image a mask applies to: x from 0 at the left edge
// to 1 at the right edge, y from 0 at the top edge to 1 at the bottom edge.
struct MaskBrushPoint {
    double x = 0;
    double y = 0;

    // "x" and "y", both required. Throws JsonError.
    static MaskBrushPoint fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const MaskBrushPoint&, const MaskBrushPoint&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::MaskBrushPoint> {
    std::size_t operator()(const brisane::MaskBrushPoint& point) const noexcept;
};
