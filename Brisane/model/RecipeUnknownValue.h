#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace brisane {

class JsonValue;

// A JSON value of any kind, kept for a member that a reader does not recognise and written
// back unchanged. Numbers are carried only when writing them back gives the same decimal
// value: whole numbers as `integer` (signed 64-bit) or `unsignedInteger` (above the signed
// range), everything else as a `number` (double) whose shortest text has exactly the value
// that was read; -0 is the `number` negative zero.
//
// Equal when the case and the payload are equal: `integer` 1, `unsignedInteger` 1 and
// `number` 1.0 are three different values; `number` 0 equals `number` -0; objects compare as
// maps (member order does not matter).
class RecipeUnknownValue {
public:
    // The cases, in their declaration order.
    enum class Kind { boolean, integer, unsignedInteger, number, string, array, object, null };

    using Array = std::vector<RecipeUnknownValue>;
    using Object = std::map<std::string, RecipeUnknownValue>;

    RecipeUnknownValue() = default;  // null

    static RecipeUnknownValue boolean(bool value);
    static RecipeUnknownValue integer(std::int64_t value);
    static RecipeUnknownValue unsignedInteger(std::uint64_t value);
    static RecipeUnknownValue number(double value);
    static RecipeUnknownValue string(std::string value);
    static RecipeUnknownValue array(Array elements);
    static RecipeUnknownValue object(Object members);
    static RecipeUnknownValue null() { return {}; }

    // Reads any JSON value by the carrying rules. Throws JsonError: "A number that cannot be
    // carried exactly." for a number no 64-bit integer or double carries exactly (at any
    // depth: one such number fails the whole array or object around it).
    static RecipeUnknownValue fromJson(const JsonValue& value);
    // Like fromJson, but nullopt instead of an error.
    static std::optional<RecipeUnknownValue> tryFromJson(const JsonValue& value);
    // The JSON form (objects come out sorted by the writer).
    JsonValue toJson() const;

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool boolValue() const { return std::get<bool>(storage_); }
    std::int64_t integerValue() const { return std::get<std::int64_t>(storage_); }
    std::uint64_t unsignedValue() const { return std::get<std::uint64_t>(storage_); }
    double numberValue() const { return std::get<double>(storage_); }
    const std::string& stringValue() const { return std::get<std::string>(storage_); }
    const Array& elements() const { return std::get<Array>(storage_); }
    const Object& members() const { return std::get<Object>(storage_); }

    friend bool operator==(const RecipeUnknownValue& a, const RecipeUnknownValue& b) { return a.storage_ == b.storage_; }

    // Equal values hash equally (0 and -0 included); for the owners' hashes.
    std::size_t hash() const;

private:
    struct Null {
        bool operator==(const Null&) const = default;
    };
    std::variant<bool, std::int64_t, std::uint64_t, double, std::string, Array, Object, Null> storage_{Null{}};
};

}  // namespace brisane

template <>
struct std::hash<brisane::RecipeUnknownValue> {
    std::size_t operator()(const brisane::RecipeUnknownValue& value) const noexcept { return value.hash(); }
};
