#include <gtest/gtest.h>

#include <cmath>

#include "Brisane/model/RecipeUnknownMembers.h"
#include "Brisane/model/RecipeUnknownValue.h"
#include "Brisane/platform/Json.h"

using namespace brisane;

using Kind = RecipeUnknownValue::Kind;

TEST(RecipeUnknownValue, CarriesNumbersExactlyOrNotAtAll)
{
    struct Row {
        const char* text;
        std::optional<RecipeUnknownValue> expected;  // nullopt: refused
    };
    const Row rows[] = {
        {"3", RecipeUnknownValue::integer(3)},
        {"0", RecipeUnknownValue::integer(0)},
        {"-0", RecipeUnknownValue::number(-0.0)},
        {"9223372036854775807", RecipeUnknownValue::integer(INT64_MAX)},
        {"9223372036854775808", RecipeUnknownValue::unsignedInteger(9223372036854775808ULL)},
        {"18446744073709551615", RecipeUnknownValue::unsignedInteger(UINT64_MAX)},
        {"18446744073709551616", std::nullopt},
        {"0.1", RecipeUnknownValue::number(0.1)},
        {"1e+20", RecipeUnknownValue::number(1e20)},
        {"0.1000000000000000000001", std::nullopt},
        {"0.1000000000000000055511151231257827", std::nullopt},
    };
    for (const Row& row : rows) {
        auto value = RecipeUnknownValue::tryFromJson(parseJson(row.text));
        EXPECT_EQ(value, row.expected) << row.text;
    }
    EXPECT_TRUE(std::signbit(RecipeUnknownValue::fromJson(parseJson("-0")).numberValue()));
    try {
        RecipeUnknownValue::fromJson(parseJson("18446744073709551616"));
        FAIL();
    } catch (const JsonError& error) {
        EXPECT_STREQ(error.what(), "A number that cannot be carried exactly.");
    }
}

TEST(RecipeUnknownMembers, OneBadNumberDropsOnlyItsOwnMember)
{
    JsonValue object = parseJson(R"({"known": 1, "keep": [1, 0.5, "x", null], "bad": [1, 0.1000000000000000000001]})");
    RecipeUnknownMembers members = decodeUnknownMembers(object, JsonKeySet{"known"});
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(members.at("keep").kind(), Kind::array);

    JsonValue out = JsonValue::object();
    out.set("known", 2);
    encodeUnknownMembers(members, out);
    EXPECT_EQ(writeJson(out, JsonKeyOrder::lexicographic, JsonLayout::compact), R"({"keep":[1,0.5,"x",null],"known":2})");
}
