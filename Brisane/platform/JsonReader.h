#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "Brisane/platform/JsonError.h"
#include "Brisane/platform/JsonValue.h"

namespace brisane {

// Containers may nest at most this deep; deeper text is refused instead of risking the stack.
inline constexpr std::size_t maxJsonNestingDepth = 512;

// Parses UTF-8 JSON text (RFC 8259: no comments, no trailing commas, nothing after the value;
// a leading byte-order mark is skipped; a number beyond the double range is refused).
// Numbers keep their kind and exactness (JsonValue).
// Independent of the process locale. Throws JsonError.
JsonValue parseJson(std::string_view text);

// Strict, typed reading of one value of a parsed document, with the path that leads to it
// (for error texts). A reader refers to the value; the document must outlive it.
//
// Rules, the same for every record:
//   number   a JSON number (integer or not); true/false and strings are refused. (Text with
//            a number too large for a double, 1e400, is refused by parseJson already.)
//   integer  a JSON number whose exact value is whole and fits a signed 64-bit integer:
//            90 and 90.0 and 9e1 read as 90; 90.5 is refused, so is a flag.
//   flag     true or false only; the number 1 is refused.
//   string   a JSON string only.
//   enumeration  a JSON string equal to one of the raw values (exact match, case matters).
// Member access comes in three shapes:
//   name(key)              required: missing or null fails, naming the key;
//   optionalName(key)      missing or null gives nullopt; a present value of the wrong kind fails;
//   nameOr(key, fallback)  missing or null gives the fallback; a wrong kind fails.
class JsonReader {
public:
    explicit JsonReader(const JsonValue& value, std::string path = {});

    const JsonValue& value() const { return *value_; }
    // "recipe.maskLayers[2].opacity"; empty for the document itself.
    const std::string& path() const { return path_; }

    // --- the value itself ---
    bool isNull() const { return value_->isNull(); }
    double asNumber() const;
    std::int64_t asInteger() const;
    bool asFlag() const;
    std::string asString() const;
    // `parse` maps a raw text to the enumeration, returning std::optional<E> (the enum's
    // fromString); an unknown raw text fails.
    template <class Parse>
    auto asEnumeration(Parse parse) const
    {
        std::string text = asString();
        auto parsed = parse(text);
        if (!parsed)
            failUnknownRawValue(text);
        return *parsed;
    }
    // Fails unless the value is an object / an array.
    void requireObject() const;
    // The elements of an array, each with its path.
    std::vector<JsonReader> elements() const;
    // The members of an object in byte order of their names, each with its path.
    std::vector<std::pair<std::string, JsonReader>> entries() const;

    // --- members of an object (each fails first if the value is not an object) ---
    // Present and not null.
    bool has(std::string_view key) const;
    JsonReader member(std::string_view key) const;
    std::optional<JsonReader> optionalMember(std::string_view key) const;

    double number(std::string_view key) const { return member(key).asNumber(); }
    std::optional<double> optionalNumber(std::string_view key) const;
    double numberOr(std::string_view key, double fallback) const;

    std::int64_t integer(std::string_view key) const { return member(key).asInteger(); }
    std::optional<std::int64_t> optionalInteger(std::string_view key) const;
    std::int64_t integerOr(std::string_view key, std::int64_t fallback) const;

    bool flag(std::string_view key) const { return member(key).asFlag(); }
    std::optional<bool> optionalFlag(std::string_view key) const;
    bool flagOr(std::string_view key, bool fallback) const;

    std::string string(std::string_view key) const { return member(key).asString(); }
    std::optional<std::string> optionalString(std::string_view key) const;
    std::string stringOr(std::string_view key, std::string fallback) const;

    template <class Parse>
    auto enumeration(std::string_view key, Parse parse) const
    {
        return member(key).asEnumeration(parse);
    }
    template <class Parse>
    auto optionalEnumeration(std::string_view key, Parse parse) const
        -> std::optional<std::remove_cvref_t<decltype(*parse(std::string()))>>
    {
        if (auto present = optionalMember(key))
            return present->asEnumeration(parse);
        return std::nullopt;
    }
    template <class E, class Parse>
    E enumerationOr(std::string_view key, E fallback, Parse parse) const
    {
        if (auto present = optionalMember(key))
            return present->asEnumeration(parse);
        return fallback;
    }

    // A required array member: its elements, each with its path.
    std::vector<JsonReader> list(std::string_view key) const { return member(key).elements(); }
    // Missing or null gives nullopt.
    std::optional<std::vector<JsonReader>> optionalList(std::string_view key) const;

    // Reads a list of records: `read(const JsonReader&)` for each element; the first
    // failing element fails the list.
    template <class Read>
    auto listOf(std::string_view key, Read read) const
    {
        std::vector<decltype(read(std::declval<const JsonReader&>()))> result;
        for (const JsonReader& element : list(key))
            result.push_back(read(element));
        return result;
    }

    // Throws JsonError "The value for "<path>" <problem>." (for the document itself:
    // "The value <problem>."). For records' own checks, so their texts read alike.
    [[noreturn]] void fail(const std::string& problem) const;

private:
    [[noreturn]] void failUnknownRawValue(const std::string& text) const;
    std::string childPath(std::string_view key) const;

    const JsonValue* value_;
    std::string path_;
};

}  // namespace brisane
