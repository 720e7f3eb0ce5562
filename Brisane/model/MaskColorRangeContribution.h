#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "Brisane/model/MaskColorSample.h"
#include "Brisane/model/MaskRangeSourceGeometry.h"
#include "Brisane/platform/Uuid.h"

namespace brisane {

class JsonReader;
class JsonValue;

// One colour sampling step of a contribution-union colour range.
struct MaskColorRangeContribution {
    Uuid id = Uuid::random();
    std::optional<MaskRangeSourceGeometry> sourceGeometry;  // none when made by the range upgrade
    std::vector<MaskColorSample> representatives;           // at most the first 8 take part
    double baseRadius = 0;  // L*a*b* distance fully selected, before expansion

    // All keys required but "sourceGeometry" (read and written only when present). Throws JsonError.
    static MaskColorRangeContribution fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const MaskColorRangeContribution&, const MaskColorRangeContribution&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::MaskColorRangeContribution> {
    std::size_t operator()(const brisane::MaskColorRangeContribution& contribution) const noexcept;
};
