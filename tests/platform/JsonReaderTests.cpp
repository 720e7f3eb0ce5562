/*
 * Checks parseJson and the JsonReader laid over its result. Parsing decides whether the text is
 * valid and which kind each number has; the reader then hands out typed members and, on a
 * mismatch, throws a JsonError that names the path to the value. Most tests are tables of short
 * texts with the expected value or the full error message. The messages are compared word for
 * word, so changing their wording means changing the tables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

#include "Brisane/platform/Json.h"

using namespace brisane;

namespace {

enum class Film { automatic, blackAndWhite };

// The comparison is exact and case-sensitive, so "Automatic" gives nullopt, which the reader turns
// into its error for an unknown value.
std::optional<Film> filmFromString(std::string_view text)
{
    if (text == "automatic")
        return Film::automatic;
    if (text == "blackAndWhite")
        return Film::blackAndWhite;
    return std::nullopt;
}

// Runs the action and returns the message of the JsonError it throws. Without an error it returns
// a fixed text that matches no expected message, so the comparison fails visibly. Exceptions of
// other types pass through and fail the test.
std::string errorOf(auto&& action)
{
    try {
        action();
    } catch (const JsonError& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace

// The notation of a number does not decide how it may be read: 90.0 and 9e1 are accepted as
// integers, and a plain 1 as a floating-point number.
TEST(JsonReader, TypedAccessorsReadWellTypedMembers)
{
    JsonValue document = parseJson(R"({"rotationDegrees": 90.0, "exposure": 1, "mirrored": true,
        "name": "a/b", "filmType": "blackAndWhite", "big": 9e1, "list": [1, 2.5]})");
    JsonReader reader(document);
    EXPECT_EQ(reader.integer("rotationDegrees"), 90);
    EXPECT_EQ(reader.integer("big"), 90);
    EXPECT_EQ(reader.number("exposure"), 1.0);
    EXPECT_TRUE(reader.flag("mirrored"));
    EXPECT_EQ(reader.string("name"), "a/b");
    EXPECT_EQ(reader.enumeration("filmType", filmFromString), Film::blackAndWhite);
    auto list = reader.listOf("list", [](const JsonReader& element) { return element.asNumber(); });
    EXPECT_EQ(list, (std::vector<double>{1.0, 2.5}));
}

TEST(JsonReader, MistypedValuesFailNamingTheKey)
{
    struct Row {
        const char* name;
        const char* json;
        std::function<void(const JsonReader&)> read;
        const char* expected;
    };
    // 9223372036854775808 is one more than the largest signed 64-bit integer.
    // 90.00000000000000000001 rounds to the double 90.0, so the value alone looks whole; the
    // digits lost in parsing are what makes it fail.
    const Row rows[] = {
        {"fractional integer", R"({"rotationDegrees": 90.5})", [](const JsonReader& r) { r.integer("rotationDegrees"); },
         "The value for \"rotationDegrees\" is not a whole number."},
        {"integer beyond 64 bits", R"({"n": 9223372036854775808})", [](const JsonReader& r) { r.integer("n"); },
         "The value for \"n\" is out of range."},
        {"inexact whole-looking number", R"({"n": 90.00000000000000000001})", [](const JsonReader& r) { r.integer("n"); },
         "The value for \"n\" is not a whole number."},
        {"flag given as 1", R"({"mirrored": 1})", [](const JsonReader& r) { r.flag("mirrored"); },
         "The value for \"mirrored\" is not true or false."},
        {"number given as true", R"({"exposure": true})", [](const JsonReader& r) { r.number("exposure"); },
         "The value for \"exposure\" is not a number."},
        {"number given as string", R"({"exposure": "1"})", [](const JsonReader& r) { r.number("exposure"); },
         "The value for \"exposure\" is not a number."},
        {"string given as number", R"({"name": 3})", [](const JsonReader& r) { r.string("name"); },
         "The value for \"name\" is not a string."},
        {"missing required key", R"({})", [](const JsonReader& r) { r.number("exposure"); },
         "The value for \"exposure\" is missing."},
        {"null required key", R"({"exposure": null})", [](const JsonReader& r) { r.number("exposure"); },
         "The value for \"exposure\" is null."},
        {"unknown raw value", R"({"filmType": "Automatic"})",
         [](const JsonReader& r) { r.enumeration("filmType", filmFromString); },
         "The value for \"filmType\" is \"Automatic\", which is not a known value."},
        {"optional of wrong kind", R"({"v": 2})", [](const JsonReader& r) { r.optionalString("v"); },
         "The value for \"v\" is not a string."},
        {"default of wrong kind", R"({"v": "x"})", [](const JsonReader& r) { r.numberOr("v", 1.0); },
         "The value for \"v\" is not a number."},
        {"document not an object", R"([1])", [](const JsonReader& r) { r.number("v"); },
         "The value is not an object."},
        {"nested path", R"({"layers": [{"mask": {"opacity": "high"}}]})",
         [](const JsonReader& r) { r.list("layers")[0].member("mask").number("opacity"); },
         "The value for \"layers[0].mask.opacity\" is not a number."},
    };
    for (const Row& row : rows) {
        // Parsed outside errorOf, so only an error from the reading step can match the expected
        // message.
        JsonValue document = parseJson(row.json);
        EXPECT_EQ(errorOf([&] { row.read(JsonReader(document)); }), row.expected) << row.name;
    }
}

// A null member counts as absent for the optional and default forms, whereas the required
// accessors report null and missing with separate messages. A member that is present wins over the
// default, even when it is false.
TEST(JsonReader, NullAndMissingReadAsAbsentForOptionalsAndDefaults)
{
    JsonValue document = parseJson(R"({"a": null, "flag": false})");
    JsonReader reader(document);
    EXPECT_EQ(reader.optionalNumber("a"), std::nullopt);
    EXPECT_EQ(reader.optionalNumber("b"), std::nullopt);
    EXPECT_EQ(reader.numberOr("a", 50.0), 50.0);
    EXPECT_TRUE(reader.flagOr("missing", true));
    EXPECT_FALSE(reader.flagOr("flag", true));
    EXPECT_EQ(reader.enumerationOr("a", Film::automatic, filmFromString), Film::automatic);
    EXPECT_FALSE(reader.has("a"));
    EXPECT_TRUE(reader.has("flag"));
}

TEST(JsonParse, RefusesInvalidText)
{
    // Besides broken syntax, the rows hold a raw control character, a byte that is not UTF-8, and
    // numbers too large for a double. Overflow is refused, while the underflowing 1e-400 is
    // accepted elsewhere and read as zero.
    const char* rows[] = {"", "{", "[1,]", "{\"a\":1,}", "tru", "01", "1.", "-", "{\"a\" 1}", "[1] [2]",
                          "// c\n1", "\"\x01\"", "\"\xff\"", "NaN", "[1e]", "1e400", "[-1e999]"};
    for (const char* text : rows)
        EXPECT_THROW(parseJson(text), JsonError) << text;
}

TEST(JsonParse, RefusesNestingDeeperThanTheLimit)
{
    // Exactly maxJsonNestingDepth levels must still parse, and one more must fail. The million
    // brackets are never closed, so that text is invalid in any case; what matters is that it ends
    // in a JsonError and not in a stack overflow.
    std::string ok(maxJsonNestingDepth, '[');
    ok += std::string(maxJsonNestingDepth, ']');
    EXPECT_NO_THROW(parseJson(ok));
    std::string deep(maxJsonNestingDepth + 1, '[');
    deep += std::string(maxJsonNestingDepth + 1, ']');
    EXPECT_EQ(errorOf([&] { parseJson(deep); }), "The data is nested too deeply to be read.");
    std::string veryDeep(1'000'000, '[');
    EXPECT_THROW(parseJson(veryDeep), JsonError);
}

// An integer literal takes the first kind that can hold it: signed, then unsigned, then floating
// point. -0 goes straight to floating point, since an integer zero has no sign to keep.
TEST(JsonParse, NumbersKeepTheirKindAndExactness)
{
    struct Row {
        const char* text;
        JsonValue::Kind kind;
        bool exact;
    };
    // Exact does not mean equal in binary. 0.1 counts as exact although no double equals it, while
    // 18446744073709551616 does not, although it is a power of two that a double can hold.
    const Row rows[] = {
        {"3", JsonValue::Kind::integer, true},
        {"-3", JsonValue::Kind::integer, true},
        {"-0", JsonValue::Kind::number, true},
        {"9223372036854775807", JsonValue::Kind::integer, true},
        {"9223372036854775808", JsonValue::Kind::unsignedInteger, true},
        {"18446744073709551615", JsonValue::Kind::unsignedInteger, true},
        {"18446744073709551616", JsonValue::Kind::number, false},
        {"0.1", JsonValue::Kind::number, true},
        {"1e+20", JsonValue::Kind::number, true},
        {"0.1000000000000000000001", JsonValue::Kind::number, false},
        {"1e-400", JsonValue::Kind::number, false},
    };
    for (const Row& row : rows) {
        JsonValue value = parseJson(row.text);
        EXPECT_EQ(value.kind(), row.kind) << row.text;
        EXPECT_EQ(value.isCarriedExactly(), row.exact) << row.text;
    }
    EXPECT_TRUE(std::signbit(parseJson("-0").numberValue()));
    // The same rule for -0 has to hold inside an array, between numbers of other kinds.
    EXPECT_EQ(parseJson("[0.5,-0,7]").elements()[1].kind(), JsonValue::Kind::number);
    EXPECT_EQ(parseJson("[0.5,-0,7]").elements()[2].integerValue(), 7);
}

TEST(JsonReader, IntegerFieldsAcceptWholeNumbersInAnyNotation)
{
    struct Row {
        const char* text;
        std::int64_t expected;
    };
    // What counts is a whole value within the signed 64-bit range, both ends included. -0 loses
    // its sign here and reads as 0.
    const Row rows[] = {
        {"90", 90},
        {"90.0", 90},
        {"9e1", 90},
        {"9.0E+1", 90},
        {"-0", 0},
        {"-270", -270},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const Row& row : rows) {
        JsonValue value = parseJson(row.text);
        EXPECT_EQ(JsonReader(value).asInteger(), row.expected) << row.text;
    }
}

TEST(JsonReader, ListsAndEntriesCarryTheirPaths)
{
    JsonValue document = parseJson(R"({"spots": [{"x": 1}, {"x": "left"}], "map": {"b": 2, "a": 1}})");
    JsonReader reader(document);
    auto spots = reader.list("spots");
    ASSERT_EQ(spots.size(), 2u);
    EXPECT_EQ(spots[1].path(), "spots[1]");
    // The second element is the bad one, so the message must carry the index 1 and not merely the
    // name of the list.
    EXPECT_EQ(errorOf([&] { reader.listOf("spots", [](const JsonReader& spot) { return spot.number("x"); }); }),
              "The value for \"spots[1].x\" is not a number.");
    // The second argument gives the reader its starting path, to which the names of the entries
    // are appended. The entries come out as a, b although the text has b first.
    auto entries = JsonReader(*document.find("map"), "map").entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "a");
    EXPECT_EQ(entries[0].second.path(), "map.a");
    EXPECT_EQ(errorOf([&] { reader.list("map"); }), "The value for \"map\" is not an array.");
    EXPECT_EQ(reader.optionalList("missing"), std::nullopt);
    // With an array at the root there is no name to begin with, so the path is just the index.
    JsonValue root = parseJson("[true]");
    EXPECT_EQ(errorOf([&] { JsonReader(root).elements()[0].asNumber(); }), "The value for \"[0]\" is not a number.");
}

TEST(JsonParse, DuplicateNamesKeepTheLastValue)
{
    JsonValue document = parseJson(R"({"a": 1, "a": 2})");
    EXPECT_EQ(JsonReader(document).integer("a"), 2);
    // The earlier value is replaced and not kept beside the later one, so a single member remains.
    EXPECT_EQ(document.members().size(), 1u);
}
