#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include "Brisane/model/MaskRangeSourceGeometry.h"
#include "Brisane/platform/Uuid.h"

namespace brisane {

class JsonReader;
class JsonValue;

// One luminance sampling step of a contribution-union luminance range. The bounds are linear
// luminance under the second range semantics and normalised lightness (L*/100) under the third.
struct MaskLuminanceRangeContribution {
    Uuid id = Uuid::random();
    std::optional<MaskRangeSourceGeometry> sourceGeometry;
    double baseLower = 0;
    double baseUpper = 0;

    // All keys required but "sourceGeometry" (read and written only when present). Throws JsonError.
    static MaskLuminanceRangeContribution fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const MaskLuminanceRangeContribution&, const MaskLuminanceRangeContribution&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::MaskLuminanceRangeContribution> {
    std::size_t operator()(const brisane::MaskLuminanceRangeContribution& contribution) const noexcept;
};
