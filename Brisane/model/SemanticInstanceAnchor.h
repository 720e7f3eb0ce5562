#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "Brisane/model/CGRectCodable.h"
#include "Brisane/model/MaskBrushPoint.h"

namespace brisane {

class JsonReader;
class JsonValue;

// The identity of one detected person or object instance, in normalised image coordinates
// (origin at the top-left): enough to find the same instance again on the same image.
struct SemanticInstanceAnchor {
    CGRectCodable bounds;
    MaskBrushPoint centroid;          // the centre of the instance's pixels
    double areaFraction = 0;          // the instance's area as a share of the image
    std::vector<CGRectCodable> faceBounds;  // faces found within the instance

    // "bounds", "centroid", "areaFraction", "faceBounds", all required. Throws JsonError.
    static SemanticInstanceAnchor fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const SemanticInstanceAnchor&, const SemanticInstanceAnchor&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::SemanticInstanceAnchor> {
    std::size_t operator()(const brisane::SemanticInstanceAnchor& anchor) const noexcept;
};
