/*
 * Holds an arbitrary JSON value so that it can be written back later without being understood.
 * Reading copies a JSON tree recursively into values of this type, and writing rebuilds the tree
 * from them. The number kinds stay separate throughout, and a number that would change on the way
 * makes the whole read fail. Hashing follows the same recursion.
 */
#include "Brisane/model/RecipeUnknownValue.h"

#include <cmath>
#include <functional>

#include "Brisane/platform/JsonError.h"
#include "Brisane/platform/JsonValue.h"

namespace brisane {

namespace {

// Mixes one hash into the seed. The shifted seed takes part, so the order of calls matters, and
// the added constant makes even a zero value change a zero seed.
void combine(std::size_t& seed, std::size_t value)
{
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

}  // namespace

RecipeUnknownValue RecipeUnknownValue::boolean(bool value)
{
    RecipeUnknownValue result;
    result.storage_ = value;
    return result;
}

// Signed, unsigned and floating-point numbers have separate factories, so the caller's choice
// fixes the kind that is later written back.
RecipeUnknownValue RecipeUnknownValue::integer(std::int64_t value)
{
    RecipeUnknownValue result;
    result.storage_ = value;
    return result;
}

RecipeUnknownValue RecipeUnknownValue::unsignedInteger(std::uint64_t value)
{
    RecipeUnknownValue result;
    result.storage_ = value;
    return result;
}

RecipeUnknownValue RecipeUnknownValue::number(double value)
{
    RecipeUnknownValue result;
    result.storage_ = value;
    return result;
}

RecipeUnknownValue RecipeUnknownValue::string(std::string value)
{
    RecipeUnknownValue result;
    result.storage_ = std::move(value);
    return result;
}

RecipeUnknownValue RecipeUnknownValue::array(Array elements)
{
    RecipeUnknownValue result;
    result.storage_ = std::move(elements);
    return result;
}

RecipeUnknownValue RecipeUnknownValue::object(Object members)
{
    RecipeUnknownValue result;
    result.storage_ = std::move(members);
    return result;
}

// Recurses into objects and arrays, so the depth of the input sets the depth of the calls. An
// exception from a nested value leaves through every level: in [1, [2, x]] an x that cannot be
// carried rejects the outer array too, not just the inner one.
RecipeUnknownValue RecipeUnknownValue::fromJson(const JsonValue& value)
{
    switch (value.kind()) {
    case JsonValue::Kind::object: {
        Object members;
        for (const auto& [name, member] : value.members())
            members.emplace(name, fromJson(member));
        return object(std::move(members));
    }
    case JsonValue::Kind::array: {
        Array elements;
        elements.reserve(value.elements().size());
        for (const JsonValue& element : value.elements())
            elements.push_back(fromJson(element));
        return array(std::move(elements));
    }
    case JsonValue::Kind::null:
        return null();
    case JsonValue::Kind::boolean:
        return boolean(value.boolValue());
    case JsonValue::Kind::integer:
        return integer(value.integerValue());
    case JsonValue::Kind::unsignedInteger:
        return unsignedInteger(value.unsignedValue());
    case JsonValue::Kind::number:
        // A whole number too large for 64 bits, or a decimal with more digits than the
        // double keeps, would change when written back: it is not carried at all.
        if (!value.isCarriedExactly())
            throw JsonError("A number that cannot be carried exactly.");
        return number(value.numberValue());
    case JsonValue::Kind::string:
        return string(value.stringValue());
    }
    // Reached only if the kind is none of those handled above.
    throw JsonError("The value cannot be carried.");
}

// Turns the JsonError of a value that cannot be carried, at any depth, into an empty result, so a
// caller can drop it and continue.
std::optional<RecipeUnknownValue> RecipeUnknownValue::tryFromJson(const JsonValue& value)
{
    try {
        return fromJson(value);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// The inverse of fromJson: each kind goes back through the matching JsonValue constructor or
// container, and children are converted before they are added to their parent.
JsonValue RecipeUnknownValue::toJson() const
{
    switch (kind()) {
    case Kind::boolean:
        return JsonValue(boolValue());
    case Kind::integer:
        return JsonValue(integerValue());
    case Kind::unsignedInteger:
        return JsonValue(unsignedValue());
    case Kind::number:
        return JsonValue(numberValue());
    case Kind::string:
        return JsonValue(stringValue());
    case Kind::array: {
        JsonValue result = JsonValue::array();
        for (const RecipeUnknownValue& element : elements())
            result.append(element.toJson());
        return result;
    }
    case Kind::object: {
        JsonValue result = JsonValue::object();
        for (const auto& [name, member] : members())
            result.set(name, member.toJson());
        return result;
    }
    // Null leaves the switch and shares the default-constructed JsonValue below.
    case Kind::null:
        break;
    }
    return JsonValue();
}

std::size_t RecipeUnknownValue::hash() const
{
    // Starting from the kind separates values with the same content: an empty array and an empty
    // object combine nothing further, yet their seeds differ. Null hashes to its kind alone.
    std::size_t seed = static_cast<std::size_t>(kind());
    switch (kind()) {
    case Kind::boolean:
        combine(seed, std::hash<bool>{}(boolValue()));
        break;
    case Kind::integer:
        combine(seed, std::hash<std::int64_t>{}(integerValue()));
        break;
    case Kind::unsignedInteger:
        combine(seed, std::hash<std::uint64_t>{}(unsignedValue()));
        break;
    case Kind::number: {
        double number = numberValue();
        // 0.0 and -0.0 compare equal but differ in their bits, so both are reduced to one value
        // before hashing.
        combine(seed, std::hash<double>{}(number == 0 ? 0.0 : number));  // -0 hashes as 0
        break;
    }
    case Kind::string:
        combine(seed, std::hash<std::string>{}(stringValue()));
        break;
    case Kind::array:
        // Elements are combined in sequence, so [1, 2] and [2, 1] take different paths through the
        // mixing.
        for (const RecipeUnknownValue& element : elements())
            combine(seed, element.hash());
        break;
    case Kind::object:
        for (const auto& [name, member] : members()) {  // map order: equal maps hash alike
            combine(seed, std::hash<std::string>{}(name));
            combine(seed, member.hash());
        }
        break;
    case Kind::null:
        break;
    }
    return seed;
}

}  // namespace brisane
