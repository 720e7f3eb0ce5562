#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "Brisane/model/MaskBrushPoint.h"

namespace brisane {

class JsonReader;
class JsonValue;

// How the user pointed at an object. Stored as its raw text.
enum class ObjectMaskGuidanceKind { click };

std::string_view toString(ObjectMaskGuidanceKind kind);
std::optional<ObjectMaskGuidanceKind> objectMaskGuidanceKindFromString(std::string_view text);

// The positions the user clicked to choose an object, in order.
struct ObjectMaskGuidance {
    ObjectMaskGuidanceKind kind = ObjectMaskGuidanceKind::click;
    std::vector<MaskBrushPoint> points;

    // "kind" (only "click") and "points", both required. Throws JsonError.
    static ObjectMaskGuidance fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const ObjectMaskGuidance&, const ObjectMaskGuidance&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::ObjectMaskGuidance> {
    std::size_t operator()(const brisane::ObjectMaskGuidance& guidance) const noexcept;
};
