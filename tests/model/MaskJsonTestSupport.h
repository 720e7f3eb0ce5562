#pragma once

#include <set>
#include <string>
#include <string_view>

#include "Brisane/platform/Json.h"

namespace quessel::test {

// The identifiers of two mask parts, as the records write them.
inline const std::string someID = "0F8FAD5B-D9CB-469F-A165-70867728950E";
inline const std::string otherID = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";

// The range semantics a mask component records, oldest first.
inline const std::string rangeSemanticsV1 = "range-mask-linear-srgb-lab-d65-v1";
inline const std::string rangeSemanticsV2 = "range-mask-contribution-union-linear-srgb-lab-d65-v2";
inline const std::string rangeSemanticsV3 = "range-mask-contribution-union-lstar-d65-v3";

// Reads a record of type T from JSON text through the strict reader.
template <class T>
T readRecord(std::string_view text)
{
    const brisane::JsonValue document = brisane::parseJson(text);
    return T::fromJson(brisane::JsonReader(document));
}

// The exact compact text of a value, keys in byte order.
inline std::string compactText(const brisane::JsonValue& value)
{
    return brisane::writeJson(value, brisane::JsonKeyOrder::lexicographic, brisane::JsonLayout::compact);
}

// Reads T, writes it, and parses the written text again.
template <class T>
brisane::JsonValue rewritten(std::string_view text)
{
    return brisane::parseJson(compactText(readRecord<T>(text).toJson()));
}

inline std::set<std::string> keysOf(const brisane::JsonValue& object)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : object.members())
        keys.insert(key);
    return keys;
}

}  // namespace quessel::test
