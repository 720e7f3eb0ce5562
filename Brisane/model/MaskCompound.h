#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Brisane/platform/Uuid.h"

namespace brisane {

class JsonReader;
class JsonValue;

// A named group of mask layers. Carried as stored: nothing reconciles its members with the
// recipe's current layers, and rendering never reads it.
struct MaskCompound {
    static constexpr std::int64_t currentFormatVersion = 1;

    Uuid id = Uuid::random();
    std::int64_t formatVersion = currentFormatVersion;
    std::string name = "Mask Group";
    std::vector<Uuid> memberLayerIDs;
    // The members that were enabled before the group was hidden; present while it is hidden.
    std::optional<std::vector<Uuid>> enabledMemberLayerIDsBeforeHide;

    bool usesSupportedFormat() const { return formatVersion == currentFormatVersion; }

    // Every key is optional (absent or null gives the default); a present value of the wrong type
    // fails the compound; other keys are dropped. Throws JsonError.
    static MaskCompound fromJson(const JsonReader& reader);
    JsonValue toJson() const;

    friend bool operator==(const MaskCompound&, const MaskCompound&) = default;
};

}  // namespace brisane

template <>
struct std::hash<brisane::MaskCompound> {
    std::size_t operator()(const brisane::MaskCompound& compound) const noexcept;
};
