#pragma once

#include <cstddef>
#include <functional>
#include <variant>

namespace brisane {

// Where a range sample was taken, in normalised coordinates of the sampled image (0 to 1).
struct MaskRangeSourcePoint {
    double x = 0;
    double y = 0;

    friend bool operator==(const MaskRangeSourcePoint&, const MaskRangeSourcePoint&) = default;
};

struct MaskRangeSourceRectangle {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const MaskRangeSourceRectangle&, const MaskRangeSourceRectangle&) = default;
};

// A clicked point or a dragged rectangle.
using MaskRangeSourceGeometry = std::variant<MaskRangeSourcePoint, MaskRangeSourceRectangle>;

}  // namespace brisane

template <>
struct std::hash<brisane::MaskRangeSourcePoint> {
    std::size_t operator()(const brisane::MaskRangeSourcePoint& point) const noexcept;
};

template <>
struct std::hash<brisane::MaskRangeSourceRectangle> {
    std::size_t operator()(const brisane::MaskRangeSourceRectangle& rectangle) const noexcept;
};
