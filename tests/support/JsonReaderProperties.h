#pragma once

// What must hold for any input given to the JSON reader; shared by the libFuzzer target
// (tests/fuzz) and the bounded random-input test (tests/platform).

#include <optional>
#include <string>
#include <string_view>

#include "Brisane/model/RecipeUnknownMembers.h"
#include "Brisane/model/RecipeUnknownValue.h"
#include "Brisane/platform/Json.h"

namespace quessel::test {

// Runs the reader on arbitrary bytes. Returns a description of the first broken property,
// or nullopt. Crashes and sanitizer reports are failures of their own.
//  - parseJson either returns a value or throws JsonError;
//  - a parsed value is always writable, in both key orders and layouts, and the text written
//    reads back as an equal value;
//  - a value carried as RecipeUnknownValue is written and read back as an equal value;
//  - the strict accessors only ever throw JsonError.
inline std::optional<std::string> checkJsonReaderProperties(std::string_view bytes)
{
    using namespace brisane;
    JsonValue value;
    try {
        value = parseJson(bytes);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    try {
        for (JsonKeyOrder order : {JsonKeyOrder::caseInsensitiveNumeric, JsonKeyOrder::lexicographic}) {
            for (JsonLayout layout : {JsonLayout::pretty, JsonLayout::compact}) {
                std::string text = writeJson(value, order, layout);
                if (!(parseJson(text) == value))
                    return "written text reads back differently: " + text;
            }
        }
    } catch (const JsonError& error) {
        return std::string("a parsed value could not be written again: ") + error.what();
    }
    if (auto carried = RecipeUnknownValue::tryFromJson(value)) {
        try {
            std::string text = writeJson(carried->toJson(), JsonKeyOrder::caseInsensitiveNumeric);
            auto again = RecipeUnknownValue::tryFromJson(parseJson(text));
            if (!again || !(*again == *carried))
                return "a carried value changed on writing: " + text;
        } catch (const JsonError& error) {
            return std::string("a carried value could not be written: ") + error.what();
        }
    }
    (void)decodeUnknownMembers(value, JsonKeySet{"a", "b"});
    try {
        JsonReader reader(value);
        if (value.isObject()) {
            for (const auto& [name, member] : reader.entries()) {
                (void)member.isNull();
                try { (void)reader.number(name); } catch (const JsonError&) {}
                try { (void)reader.integer(name); } catch (const JsonError&) {}
                try { (void)reader.flag(name); } catch (const JsonError&) {}
                try { (void)reader.optionalString(name); } catch (const JsonError&) {}
                try { (void)reader.list(name); } catch (const JsonError&) {}
            }
        }
    } catch (const JsonError& error) {
        return std::string("reading the members of an object failed: ") + error.what();
    }
    return std::nullopt;
}

}  // namespace quessel::test
