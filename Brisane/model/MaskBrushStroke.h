#pragma once

#include <cstddef>
#include <functional>

#include "Brisane/model/MaskBrushPoints.h"
#include "Brisane/platform/Uuid.h"

namespace brisane {

class JsonReader;
class JsonValue;

// One painted stroke of a brush mask. A default-made stroke (or one made with designated
// initialisers) has a new identifier and the defaults below; values are not clamped here,
// the rasteriser clamps them.
struct MaskBrushStroke {
    Uuid id = Uuid::random();
    MaskBrushPoints points;              // path of the brush centre; one point is one dab
    double radius = 0.02;                // fraction of the image width
    double feather = 0.5;                // share of the radius over which the dab fades out
    double intensity = 1.0;              // mask value of the dab's core
    bool erase = false;                  // removes mask value instead of adding it

    // Every key optional: absent or null gives the default above; a present value of the
    // wrong type (or a point without "x" or "y") fails the stroke. Throws JsonError.
    static MaskBrushStroke fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const MaskBrushStroke&, const MaskBrushStroke&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::MaskBrushStroke> {
    std::size_t operator()(const brisane::MaskBrushStroke& stroke) const noexcept;
};
