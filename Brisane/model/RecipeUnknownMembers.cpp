/*
 * Carries record members with unknown names from reading to writing, and hashes them.
 */
#include "Brisane/model/RecipeUnknownMembers.h"

#include "Brisane/platform/JsonValue.h"

namespace brisane {

RecipeUnknownMembers decodeUnknownMembers(const JsonValue& object, const JsonKeySet& knownKeys)
{
    RecipeUnknownMembers result;
    if (!object.isObject())
        return result;
    for (const auto& [name, member] : object.members()) {
        if (knownKeys.contains(name))
            continue;
        // An empty result skips just this member; the loop goes on with the next.
        if (auto value = RecipeUnknownValue::tryFromJson(member))
            result.emplace(name, std::move(*value));
    }
    return result;
}

void encodeUnknownMembers(const RecipeUnknownMembers& members, JsonValue& object)
{
    if (members.empty() || !object.isObject())
        return;
    for (const auto& [name, value] : members) {
        // The lookup only sees keys already set, so the owner must write its own first.
        if (object.find(name) == nullptr)
            object.set(name, value.toJson());
    }
}

std::size_t hashUnknownMembers(const RecipeUnknownMembers& members)
{
    std::size_t seed = members.size();
    // The map iterates in name order, so insertion order cannot affect the result.
    for (const auto& [name, value] : members) {
        seed ^= std::hash<std::string>{}(name) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        seed ^= value.hash() + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

}  // namespace brisane
