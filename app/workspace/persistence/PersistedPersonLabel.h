#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "Brisane/model/SemanticInstanceAnchor.h"

namespace brisane {
class JsonReader;
class JsonValue;
}  // namespace brisane

namespace quessel {

// The label of one person instance in a frame, as the workspace file keeps it
// (WorkspaceStateStore::PersonLabel); the model holds these per frame.
struct PersistedPersonLabel {
    brisane::SemanticInstanceAnchor anchor;  // "anchor", required
    std::int64_t ordinal = 0;                // "ordinal", required
    std::optional<std::string> position;     // a position word shown with the number
    std::optional<std::string> customName;   // a name the user gave the person

    static PersistedPersonLabel fromJson(const brisane::JsonReader& reader);  // throws JsonError
    brisane::JsonValue toJson() const;

    friend bool operator==(const PersistedPersonLabel&, const PersistedPersonLabel&) = default;
};

}  // namespace quessel

template <>
struct std::hash<quessel::PersistedPersonLabel> {
    std::size_t operator()(const quessel::PersistedPersonLabel& label) const noexcept;
};
