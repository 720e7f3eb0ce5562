#pragma once

#include <set>
#include <string>
#include <string_view>

#include "Brisane/platform/Json.h"

namespace quessel::test {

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
