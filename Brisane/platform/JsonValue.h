#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace brisane {

// One JSON value of a document: what parseJson produces, what records build for writeJson.
// A plain value type; see Json.h for how records use it.
//
// Numbers keep the kind they were read as: `integer` (a whole number written without
// fraction or exponent that fits a signed 64-bit integer), `unsignedInteger` (such a number
// above the signed range that fits an unsigned 64-bit integer), or `number` (everything
// else, held as the nearest double; "-0" is the double negative zero). A `number` read from
// text also remembers whether the double carries the text's exact decimal value, so that
// readers can refuse numbers that would change when written back.
//
// Object members are kept sorted by their byte order; a name appears once (the last
// occurrence in the text wins). The writer chooses the order it writes them in.
class JsonValue {
public:
    enum class Kind { null, boolean, integer, unsignedInteger, number, string, array, object };

    using Array = std::vector<JsonValue>;
    using Object = std::map<std::string, JsonValue, std::less<>>;

    JsonValue() = default;  // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value) : storage_(value) {}
    JsonValue(double value) : storage_(Floating{value, true}) {}
    JsonValue(float value) : storage_(Floating{static_cast<double>(value), true}) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    JsonValue(T value)
    {
        if constexpr (std::is_signed_v<T>) {
            storage_ = static_cast<std::int64_t>(value);
        } else if (static_cast<std::uint64_t>(value) <= static_cast<std::uint64_t>(INT64_MAX)) {
            storage_ = static_cast<std::int64_t>(value);
        } else {
            storage_ = static_cast<std::uint64_t>(value);
        }
    }
    JsonValue(std::string value) : storage_(std::move(value)) {}
    JsonValue(std::string_view value) : storage_(std::string(value)) {}
    JsonValue(const char* value) : storage_(std::string(value)) {}
    JsonValue(Array value) : storage_(std::move(value)) {}
    JsonValue(Object value) : storage_(std::move(value)) {}

    static JsonValue array() { return JsonValue(Array{}); }
    static JsonValue object() { return JsonValue(Object{}); }
    // A `number` read from text whose double does not carry the text's exact decimal value.
    static JsonValue inexactNumber(double value);

    // An array made from any range, each element turned into JSON by `toJson`.
    template <class Range, class ToJson>
    static JsonValue arrayOf(const Range& range, ToJson toJson)
    {
        Array elements;
        for (const auto& element : range)
            elements.emplace_back(toJson(element));
        return JsonValue(std::move(elements));
    }

    Kind kind() const { return static_cast<Kind>(storage_.index()); }
    bool isNull() const { return kind() == Kind::null; }
    bool isBool() const { return kind() == Kind::boolean; }
    bool isNumber() const;  // integer, unsignedInteger or number
    bool isString() const { return kind() == Kind::string; }
    bool isArray() const { return kind() == Kind::array; }
    bool isObject() const { return kind() == Kind::object; }

    // Payload access; each asserts the kind (use JsonReader for checked, typed reading).
    bool boolValue() const { return std::get<bool>(storage_); }
    std::int64_t integerValue() const { return std::get<std::int64_t>(storage_); }
    std::uint64_t unsignedValue() const { return std::get<std::uint64_t>(storage_); }
    double numberValue() const { return std::get<Floating>(storage_).value; }
    // False only for a `number` read from text that the double does not carry exactly
    // (0.1000000000000000000001, 18446744073709551616, 1e-400).
    bool isCarriedExactly() const;
    const std::string& stringValue() const { return std::get<std::string>(storage_); }
    const Array& elements() const { return std::get<Array>(storage_); }
    Array& elements() { return std::get<Array>(storage_); }
    const Object& members() const { return std::get<Object>(storage_); }
    Object& members() { return std::get<Object>(storage_); }

    // Object building: `set` adds or replaces a member; `setIfPresent` leaves the member
    // out when the optional is empty (records write no null for an absent field).
    void set(std::string key, JsonValue value);
    template <class T>
    void setIfPresent(std::string key, const std::optional<T>& value)
    {
        if (value)
            set(std::move(key), JsonValue(*value));
    }
    // The same for an optional record: `object.setIfPresent("cropRect", cropRect, &CropRect::toJson)`.
    template <class T, class ToJson>
    void setIfPresent(std::string key, const std::optional<T>& value, ToJson toJson)
    {
        if (value)
            set(std::move(key), std::invoke(toJson, *value));
    }
    // Array building.
    void append(JsonValue value);

    // The member under `key` of an object, or nullptr (also when this is not an object).
    const JsonValue* find(std::string_view key) const;

    // Same kind and payload; numbers of different kinds differ; doubles compare as numbers
    // (0 equals -0); objects as maps.
    friend bool operator==(const JsonValue& a, const JsonValue& b);

private:
    struct Null {
        bool operator==(const Null&) const = default;
    };
    struct Floating {
        double value = 0;
        bool exact = true;
        bool operator==(const Floating& other) const { return value == other.value; }
    };

    std::variant<Null, bool, std::int64_t, std::uint64_t, Floating, std::string, Array, Object> storage_;
};

}  // namespace brisane
