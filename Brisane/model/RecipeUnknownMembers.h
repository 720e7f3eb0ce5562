#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

#include "Brisane/model/RecipeUnknownValue.h"

namespace brisane {

class JsonValue;

// Members of a stored record that this version does not know, by name.
using RecipeUnknownMembers = std::map<std::string, RecipeUnknownValue>;

// The JSON key texts of a record's own members. Build it once per process:
//   static const JsonKeySet knownKeys = {"kind", "mode", ...};
using JsonKeySet = std::set<std::string, std::less<>>;

// Collects every member of `object` whose name is not in `knownKeys`, read as a
// RecipeUnknownValue. A member that cannot be carried (a number that cannot be carried
// exactly, at any depth) is dropped without a report; the others are kept. A value that is
// not an object gives an empty map. Never throws.
RecipeUnknownMembers decodeUnknownMembers(const JsonValue& object, const JsonKeySet& knownKeys);

// Writes the members into the owner's own `object` (after its own keys). An empty map writes
// nothing. A member whose name the owner has already written is left out: the owner's value
// stands. The writer sorts all keys, so the order of calls does not show in the file.
void encodeUnknownMembers(const RecipeUnknownMembers& members, JsonValue& object);

// Hash of a map of unknown members, independent of insertion order.
std::size_t hashUnknownMembers(const RecipeUnknownMembers& members);

}  // namespace brisane
