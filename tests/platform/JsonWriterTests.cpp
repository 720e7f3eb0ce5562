#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Brisane/platform/Json.h"

using namespace brisane;

TEST(JsonWriter, PrettyLayoutAndCaseInsensitiveKeyOrder)
{
    JsonValue object = JsonValue::object();
    object.set("monoGreen", 0.5);
    object.set("monochrome", false);
    object.set("path", "/tmp/a b");
    object.set("list", JsonValue::arrayOf(std::vector<int>{1, 2}, [](int v) { return JsonValue(v); }));
    object.set("empty", JsonValue::object());
    EXPECT_EQ(writeJson(object, JsonKeyOrder::caseInsensitiveNumeric),
              "{\n"
              "  \"empty\" : {},\n"
              "  \"list\" : [\n"
              "    1,\n"
              "    2\n"
              "  ],\n"
              "  \"monochrome\" : false,\n"
              "  \"monoGreen\" : 0.5,\n"
              "  \"path\" : \"\\/tmp\\/a b\"\n"
              "}");
    EXPECT_EQ(writeJson(object, JsonKeyOrder::lexicographic, JsonLayout::compact),
              R"({"empty":{},"list":[1,2],"monoGreen":0.5,"monochrome":false,"path":"\/tmp\/a b"})");
}

TEST(JsonWriter, RefusesNonFiniteNumbers)
{
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        JsonValue object = JsonValue::object();
        JsonValue inner = JsonValue::object();
        inner.set("exposure", bad);
        object.set("recipe", inner);
        try {
            writeJson(object, JsonKeyOrder::caseInsensitiveNumeric);
            FAIL() << "wrote a non-finite number";
        } catch (const JsonError& error) {
            EXPECT_STREQ(error.what(), "The number for \"recipe.exposure\" is not finite and cannot be written.");
        }
    }
}
