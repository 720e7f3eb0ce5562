/*
 * Checks how JSON members that their owner does not know are kept: read into a typed value,
 * compared, hashed and written back. decodeUnknownMembers leaves out the owner's known keys and
 * drops a member whole when a number anywhere in it cannot be kept exactly; encodeUnknownMembers
 * adds the rest to the owner's object without replacing its keys. Most cases start from JSON text,
 * because the spelling of a number decides how it is carried. The last test covers a separate
 * decision, which range contributions count as unreadable under a given version.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

#include "Brisane/model/MaskComponent.h"
#include "Brisane/model/RangeContributionReadability.h"
#include "Brisane/model/RecipeUnknownMembers.h"
#include "Brisane/model/RecipeUnknownValue.h"
#include "Brisane/platform/Json.h"

using namespace brisane;

using Kind = RecipeUnknownValue::Kind;
using Value = RecipeUnknownValue;

namespace {

// Reads one member "v" of a stored record through the real reader, the way an owner
// collects its unknown members.
std::optional<Value> carried(const std::string& valueText)
{
    // The value text is pasted in as it stands, so the parser sees the exact spelling of a number.
    // With an empty set of known keys, "v" counts as unknown and is collected.
    RecipeUnknownMembers members = decodeUnknownMembers(parseJson("{\"v\": " + valueText + "}"), JsonKeySet{});
    auto found = members.find("v");
    // The decoder reports a dropped member only by leaving it out, which becomes nullopt here.
    if (found == members.end())
        return std::nullopt;
    return found->second;
}

std::string writtenBack(const Value& value)
{
    return writeJson(value.toJson(), JsonKeyOrder::lexicographic, JsonLayout::compact);
}

}  // namespace

TEST(RecipeUnknownValue, CarriesValuesThatSurviveWritingAndDropsTheRest)
{
    struct Row {
        const char* name;
        const char* stored;
        std::optional<Value> expected;  // nullopt: the member is dropped
        const char* written;            // the text written back
    };
    // A whole number is carried as signed if it fits, as unsigned from 2^63 to 2^64 - 1, and is
    // dropped beyond that instead of being rounded to a double. A fraction or exponent makes it a
    // floating number, so 3.0 does not turn into 3, and -0 becomes one too because an integer has
    // no negative zero. Decimals are dropped when a double would lose digits:
    // 0.1000000000000000000001 would come back as 0.1. One such number inside an array or object
    // drops the whole member.
    const Row rows[] = {
        {"integer", "3", Value::integer(3), "3"},
        {"zero", "0", Value::integer(0), "0"},
        {"negative zero", "-0", Value::number(-0.0), "-0.0"},
        {"negative zero with fraction", "-0.0", Value::number(-0.0), "-0.0"},
        {"largest signed", "9223372036854775807", Value::integer(INT64_MAX), "9223372036854775807"},
        {"smallest signed", "-9223372036854775808", Value::integer(INT64_MIN), "-9223372036854775808"},
        {"two to the 63rd", "9223372036854775808", Value::unsignedInteger(9223372036854775808ULL), "9223372036854775808"},
        {"two to the 64th minus one", "18446744073709551615", Value::unsignedInteger(UINT64_MAX), "18446744073709551615"},
        {"two to the 64th", "18446744073709551616", std::nullopt, ""},
        {"below the signed range", "-9223372036854775809", std::nullopt, ""},
        {"one tenth", "0.1", Value::number(0.1), "0.1"},
        {"one and a half", "1.5", Value::number(1.5), "1.5"},
        {"exponent", "1e+20", Value::number(1e20), "1e+20"},
        {"small exponent", "2.5e-3", Value::number(0.0025), "0.0025"},
        {"whole with fraction", "3.0", Value::number(3.0), "3.0"},
        {"22 significant digits", "0.1000000000000000000001", std::nullopt, ""},
        {"exact binary value of 0.1", "0.1000000000000000055511151231257827", std::nullopt, ""},
        {"underflow", "1e-400", std::nullopt, ""},
        {"numeric string", "\"12\"", Value::string("12"), "\"12\""},
        {"true", "true", Value::boolean(true), "true"},
        {"null", "null", Value::null(), "null"},
        {"empty array", "[]", Value::array({}), "[]"},
        {"empty object", "{}", Value::object({}), "{}"},
        {"object in stored order b, a", R"({"b": 1, "a": [2.5, "x", null]})",
         Value::object({{"a", Value::array({Value::number(2.5), Value::string("x"), Value::null()})}, {"b", Value::integer(1)}}),
         R"({"a":[2.5,"x",null],"b":1})"},
        {"array with one inexact number", "[1, 2, 0.1000000000000000000001]", std::nullopt, ""},
        {"object with a deep inexact number", R"({"a": {"b": [18446744073709551616]}})", std::nullopt, ""},
    };
    for (const Row& row : rows) {
        std::optional<Value> value = carried(row.stored);
        EXPECT_EQ(value, row.expected) << row.name;
        // Dropped members have nothing to write back. If only one side is empty, the comparison
        // above has already reported it, and going on would read an empty optional.
        if (!value || !row.expected)
            continue;
        EXPECT_EQ(writtenBack(*value), row.written) << row.name;
        // Writing and reading again gives the same value.
        EXPECT_EQ(carried(row.written), value) << row.name;
    }
    // Value equality ignores the sign of zero, so the sign bit is checked directly, first after
    // reading and then after a further write and read.
    EXPECT_TRUE(std::signbit(carried("-0")->numberValue()));
    EXPECT_TRUE(std::signbit(carried(writtenBack(*carried("-0")))->numberValue()));
}

TEST(RecipeUnknownValue, InexactNumberFailsWithItsOwnSentence)
{
    // Called directly, fromJson throws where decodeUnknownMembers would drop the member. The third
    // text hides the number in an object inside an array, and the message must be the same at that
    // depth.
    const char* rows[] = {"18446744073709551616", "0.1000000000000000000001", "[1, {\"a\": 1.00000000000000000000001}]"};
    for (const char* text : rows) {
        try {
            Value::fromJson(parseJson(text));
            // Reached only when nothing was thrown; without it, a number accepted by mistake would
            // pass unnoticed.
            ADD_FAILURE() << text << " was carried";
        } catch (const JsonError& error) {
            EXPECT_STREQ(error.what(), "A number that cannot be carried exactly.") << text;
        }
    }
}

TEST(RecipeUnknownValue, EqualityByCaseAndPayload)
{
    struct Row {
        const char* name;
        Value a;
        Value b;
        bool equal;
    };
    // The kind is part of the value: integer 1, unsigned 1 and number 1.0 are three different
    // values although they are numerically the same. Within the number kind the two zeros are
    // equal, but neither equals integer 0. Array order counts.
    const Row rows[] = {
        {"integer 1 and number 1.0", Value::integer(1), Value::number(1.0), false},
        {"integer 1 and unsigned 1", Value::integer(1), Value::unsignedInteger(1), false},
        {"unsigned 1 and number 1.0", Value::unsignedInteger(1), Value::number(1.0), false},
        {"number -0 and number 0", Value::number(-0.0), Value::number(0.0), true},
        {"integer 0 and number -0", Value::integer(0), Value::number(-0.0), false},
        {"true and integer 1", Value::boolean(true), Value::integer(1), false},
        {"null and empty object", Value::null(), Value::object({}), false},
        {"empty array and empty object", Value::array({}), Value::object({}), false},
        {"arrays in other order", Value::array({Value::integer(1), Value::integer(2)}),
         Value::array({Value::integer(2), Value::integer(1)}), false},
        {"same strings", Value::string("a"), Value::string("a"), true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.a == row.b, row.equal) << row.name;
        if (row.equal) {
            // Hashes are compared only for equal pairs, since unequal values are allowed to share
            // one.
            EXPECT_EQ(row.a.hash(), row.b.hash()) << row.name;
        }
    }
    // Objects compare and hash without regard to the order they were read in.
    Value ba = Value::fromJson(parseJson(R"({"b": 1, "a": -0})"));
    // Two rules meet in this pair: the keys come in opposite order, and a is -0 on one side and
    // 0.0 on the other. They match only because -0 is read as a floating number; as integer 0 it
    // would differ from 0.0.
    Value ab = Value::fromJson(parseJson(R"({"a": 0.0, "b": 1})"));
    EXPECT_EQ(ba, ab);
    EXPECT_EQ(std::hash<Value>{}(ba), std::hash<Value>{}(ab));
}

TEST(RecipeUnknownMembers, OneBadMemberIsDroppedAndTheOthersKept)
{
    JsonValue stored = parseJson(R"({
        "exposure": 0.5,
        "futureList": [1, 0.5, "x", null],
        "futureBad": [1, 0.1000000000000000000001],
        "futureFlag": true,
        "futureHuge": 18446744073709551616
    })");
    // The known key exposure is left out of the result, and mirrored shows that a known key may be
    // missing from the stored object. futureBad goes entirely, including its valid 1, and
    // futureHuge is 2^64, one past the unsigned range.
    RecipeUnknownMembers members = decodeUnknownMembers(stored, JsonKeySet{"exposure", "mirrored"});
    RecipeUnknownMembers expected = {
        {"futureFlag", Value::boolean(true)},
        {"futureList", Value::array({Value::integer(1), Value::number(0.5), Value::string("x"), Value::null()})},
    };
    EXPECT_EQ(members, expected);
}

TEST(RecipeUnknownMembers, ValueThatIsNotAnObjectGivesNothing)
{
    // A stored value without members yields an empty map and no exception.
    EXPECT_TRUE(decodeUnknownMembers(parseJson("[1, 2]"), JsonKeySet{}).empty());
    EXPECT_TRUE(decodeUnknownMembers(parseJson("\"text\""), JsonKeySet{}).empty());
}

TEST(RecipeUnknownMembers, WrittenAfterTheOwnersKeysAndNothingForAnEmptyMap)
{
    JsonValue owner = JsonValue::object();
    owner.set("exposure", 0.5);
    // An empty map must leave the owner untouched, without so much as an empty placeholder key.
    encodeUnknownMembers({}, owner);
    EXPECT_EQ(writeJson(owner, JsonKeyOrder::lexicographic, JsonLayout::compact), R"({"exposure":0.5})");

    // The exposure entry clashes with a key the owner has already set. The owner's 0.5 must win,
    // while the other two are added.
    RecipeUnknownMembers members = {
        {"zFuture", Value::object({{"b", Value::integer(1)}, {"a", Value::integer(2)}})},
        {"aFuture", Value::number(-0.0)},
        {"exposure", Value::string("not the owner's")},
    };
    encodeUnknownMembers(members, owner);
    // The writer sorts the keys, in nested objects too, so this text shows which members and
    // values are present, not the order in which they were added.
    EXPECT_EQ(writeJson(owner, JsonKeyOrder::lexicographic, JsonLayout::compact),
              R"({"aFuture":-0.0,"exposure":0.5,"zFuture":{"a":2,"b":1}})");
}

TEST(RecipeUnknownMembers, RoundTripThroughTextKeepsEveryCarriedMember)
{
    // The members cover the delicate cases: 2^63 needs the unsigned kind, -0 has to keep its sign,
    // the string contains an escaped slash, and the object holds empty containers with its keys
    // out of order.
    const char* stored = R"({"known": 1, "n": 9223372036854775808, "z": -0, "s": "a\/b", "o": {"b": [], "a": {}}})";
    JsonKeySet known{"known"};
    RecipeUnknownMembers first = decodeUnknownMembers(parseJson(stored), known);
    JsonValue owner = JsonValue::object();
    // The owner writes its own key again, so the second decoding must also leave it out.
    owner.set("known", 1);
    encodeUnknownMembers(first, owner);
    // Another key order and the default layout are used here, so what is carried must not depend
    // on how the text is arranged.
    RecipeUnknownMembers second = decodeUnknownMembers(parseJson(writeJson(owner, JsonKeyOrder::caseInsensitiveNumeric)), known);
    // The four are n, z, s and o; known belongs to the owner.
    EXPECT_EQ(first.size(), 4u);
    EXPECT_EQ(first, second);
    EXPECT_EQ(hashUnknownMembers(first), hashUnknownMembers(second));
}

TEST(RangeContributionReadability, DecisionTable)
{
    struct Row {
        std::optional<std::string> version;
        bool colorUnreadable;
        bool luminanceUnreadable;
    };
    // An absent version and the v1 and v2 names leave both kinds readable. The v3 name makes only
    // color contributions unreadable, and v4 makes both unreadable. Names are matched with case,
    // so the v1 name in capitals counts as unrecognized and blocks both.
    const Row rows[] = {
        {std::nullopt, false, false},
        {"range-mask-linear-srgb-lab-d65-v1", false, false},
        {"range-mask-contribution-union-linear-srgb-lab-d65-v2", false, false},
        {"range-mask-contribution-union-lstar-d65-v3", true, false},
        {"range-mask-contribution-union-lstar-d65-v4", true, true},
        {"RANGE-MASK-LINEAR-SRGB-LAB-D65-V1", true, true},
        {"", true, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(isRangeContributionUnreadable(RangeContributionKey::colorRangeContributions, row.version), row.colorUnreadable)
            << row.version.value_or("(none)");
        EXPECT_EQ(isRangeContributionUnreadable(RangeContributionKey::luminanceRangeContributions, row.version),
                  row.luminanceUnreadable)
            << row.version.value_or("(none)");
        // The static function on MaskComponent must give the same answer as the free function,
        // checked for both keys on each row so the two cannot drift apart.
        for (RangeContributionKey key :
             {RangeContributionKey::colorRangeContributions, RangeContributionKey::luminanceRangeContributions})
            EXPECT_EQ(MaskComponent::isRangeContributionUnreadable(key, row.version),
                      isRangeContributionUnreadable(key, row.version))
                << row.version.value_or("(none)");
    }
    EXPECT_EQ(toString(RangeContributionKey::colorRangeContributions), "colorRangeContributions");
    EXPECT_EQ(toString(RangeContributionKey::luminanceRangeContributions), "luminanceRangeContributions");
}
